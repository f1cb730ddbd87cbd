#pragma once

// The simple names that the call sites and function references of a build write, each with the function that
// wrote it. Call resolution ties a site to a function only where the source decides which one it reaches, and
// leaves untied a method called on a value of unstated type, a name an import binds that it cannot follow, a
// name bound by the caller: a function whose name such a site writes may be reached though no edge says so,
// and the dead-code analysis keeps it.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "hashing/flat_hash.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::load {

class WrittenNames {
 public:
  // The functions are read in ranges of `range` records on up to `threads` threads, each range gathering its
  // own writers; the ranges are then joined. Which function writes a name does not depend on the cut: a name
  // keeps a writer only while every site writing it lies in that one function's text (by qualified name).
  WrittenNames(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files, unsigned threads,
               std::size_t range = 8192);

  // Whether a function other than `function` itself writes its name: its own recursive call, or a call of a
  // same-named function it delegates to, is no use of it.
  bool written_for(const ParsedFunction& function) const;

  // A name's writer: none where two or more functions, or code outside every function, write it.
  using Writers = hashing::FlatHashMap<std::string_view, std::optional<std::string_view>>;

  // The names are kept in shards by their hash, each name in one shard, so that the ranges' writers are joined
  // a shard a thread.
  static constexpr std::size_t kShards = 16;
  using ShardedWriters = std::array<Writers, kShards>;

 private:
  ShardedWriters writer_;
};

}  // namespace vantrel::ingest::load
