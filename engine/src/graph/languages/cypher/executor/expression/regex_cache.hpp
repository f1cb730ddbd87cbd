#pragma once

#include "hashing/flat_hash.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

namespace re2 {
class RE2;
}

// Compiled regular expressions kept by pattern text. The cache belongs to the engine that runs the statements
// (reached through the statement's executor), so a host decides how long the compiled patterns live and two
// engines never share them. RE2 is the only engine: its matching time is linear in the text whatever the
// pattern, so no pattern a user sends can make a match run away, and its compiled-size limit bounds what each
// cached entry holds.
namespace tessel::graph::languages::cypher::executor::expression {

using CompiledPattern = std::shared_ptr<const re2::RE2>;

class RegexCache {
 public:
  static constexpr std::size_t kCapacity = 128;

  explicit RegexCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}
  RegexCache(const RegexCache&) = delete;
  RegexCache& operator=(const RegexCache&) = delete;

  // The compiled pattern, compiling it on a miss (compiled-size limit 2 MiB), or the compiler's error text. A
  // failure is not kept. A hit takes the shared lock and allocates nothing; compiling happens outside the lock,
  // and the oldest insertion leaves first when a new text arrives at capacity (a hit does not refresh it).
  Outcome<CompiledPattern> get(std::string_view pattern);

  std::size_t size() const;
  // How many texts this cache has handed to the compiler (its misses), for instrumentation.
  std::uint64_t compilations() const { return compilations_.load(std::memory_order_relaxed); }

 private:
  // Invariant: `order_` holds exactly the keys of `by_text_`, oldest first, and neither grows past capacity_.
  std::size_t capacity_;
  mutable std::shared_mutex lock_;
  hashing::FlatHashMap<std::string, CompiledPattern> by_text_;
  std::deque<std::string> order_;
  std::atomic<std::uint64_t> compilations_{0};
};

// The pattern compiled through `cache`, or for this one use when there is none.
Outcome<CompiledPattern> compiled_pattern(RegexCache* cache, std::string_view pattern);

// The patterns one statement has used, in front of the engine's cache: the first kSlots texts are resolved
// once for the statement, and every later row on every thread finds them without a lock and without writing
// to memory another thread reads (a slot is written once, under the lock, before any reader can see it, and
// only read after). A statement that uses more texts asks the engine's cache for the others on every use.
// Without an engine cache the statement still compiles each of its first kSlots texts once.
class StatementPatterns {
 public:
  static constexpr std::size_t kSlots = 8;

  explicit StatementPatterns(RegexCache* engine_cache) : engine_cache_(engine_cache) {}
  ~StatementPatterns();
  StatementPatterns(const StatementPatterns&) = delete;
  StatementPatterns& operator=(const StatementPatterns&) = delete;

  // Whether `text` matches `pattern` as a whole; the error is the compiler's text.
  Outcome<bool> full_match(std::string_view pattern, std::string_view text);
  // Whether `pattern` matches somewhere in `text`; the error is the compiler's text.
  Outcome<bool> search(std::string_view pattern, std::string_view text);

 private:
  struct Entry {
    std::string pattern;
    CompiledPattern compiled;
  };
  template <class Match>
  Outcome<bool> match_with(std::string_view pattern, Match match);
  void publish(std::string_view pattern, const CompiledPattern& compiled);

  RegexCache* engine_cache_;
  // Filled from the front, so the first empty slot ends a lookup. Each entry is owned here until the end.
  std::array<std::atomic<const Entry*>, kSlots> slots_{};
  std::mutex publishing_;
};

// Whether `text` matches `pattern` as a whole (the `=~` operator), through the statement's patterns (or
// compiled for this one use without them); the error is
// "Invalid regular expression '{pattern}': {compiler's text}".
Outcome<bool> regex_full_match(StatementPatterns* patterns, std::string_view pattern, std::string_view text);

// Whether `pattern` matches somewhere in `text`, through the statement's patterns (or compiled for this one
// use without them); the error is the compiler's text.
Outcome<bool> regex_search(StatementPatterns* patterns, std::string_view pattern, std::string_view text);

}  // namespace tessel::graph::languages::cypher::executor::expression
