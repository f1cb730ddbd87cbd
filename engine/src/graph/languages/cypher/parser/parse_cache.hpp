#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

// Parsed statements by text, at most `capacity` of them, the oldest forgotten first. Lookups share a read
// lock; parsing runs outside the lock; failed parses are never kept. Callers get their own copy.
class ParseCache {
 public:
  static constexpr std::size_t kCapacity = 256;

  explicit ParseCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  std::expected<CypherQuery, error::EngineError> parse(std::string_view text);

  std::size_t size() const;
  bool contains(std::string_view text) const;
  // How many texts this cache has handed to the parser (misses), for instrumentation.
  std::uint64_t parses() const { return parses_.load(std::memory_order_relaxed); }

  // SipHash-1-3 with a zero key over the text's bytes followed by 0xFF.
  static std::uint64_t key_of(std::string_view text);

 private:
  struct Entry {
    std::string text;
    CypherQuery query;
  };

  std::size_t capacity_;
  mutable std::shared_mutex lock_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::deque<std::uint64_t> order_;
  std::atomic<std::uint64_t> parses_{0};
};

}  // namespace tessel::graph::languages::cypher
