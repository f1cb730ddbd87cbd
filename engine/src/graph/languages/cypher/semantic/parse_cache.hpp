#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "graph/languages/cypher/semantic/match_names_store.hpp"

namespace tessel::graph::languages::cypher {

// A statement's syntax records with what binding found in them. Neither changes after the parse: the cache's
// statement is shared by every plan made from it, whose steps refer to its clauses as written; a rewrite
// before planning works on a copy of its own.
struct ParsedStatement {
  CypherQuery query;
  std::shared_ptr<const semantic::BoundStatement> bound;
  // The slot names its plans' MATCH steps read, filled as plans ask; a copy of the statement shares them.
  std::shared_ptr<MatchNamesStore> match_names;
};

// Parses and binds a statement text; `work` is told what the parse did.
std::expected<ParsedStatement, error::EngineError> parse_and_bind(std::string_view text, ParseWork& work);
std::expected<ParsedStatement, error::EngineError> parse_and_bind(std::string_view text);

// Parsed and bound statements by text, at most `capacity` of them, the oldest forgotten first. Lookups share
// a read lock; parsing and binding run outside the lock; failed parses are never kept. Callers that rewrite
// the records get their own copy; callers that only read them share the kept statement.
class ParseCache {
 public:
  static constexpr std::size_t kCapacity = 256;

  explicit ParseCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  std::expected<ParsedStatement, error::EngineError> parse(std::string_view text);
  // The kept statement itself, for a reader, telling `work` what the parse did when the text is parsed now; a
  // hit leaves `work` as it was. A text that fails is parsed now on every call, since failures are never kept.
  std::expected<std::shared_ptr<const ParsedStatement>, error::EngineError> parse_shared(std::string_view text,
                                                                                         ParseWork& work);

  std::size_t size() const;
  bool contains(std::string_view text) const;
  // How many texts this cache has handed to the parser and the binder (misses), for instrumentation.
  std::uint64_t parses() const { return parses_.load(std::memory_order_relaxed); }

  // SipHash-1-3 with a zero key over the text's bytes followed by 0xFF.
  static std::uint64_t key_of(std::string_view text);

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const ParsedStatement> parsed;
  };

  std::size_t capacity_;
  mutable std::shared_mutex lock_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::deque<std::uint64_t> order_;
  std::atomic<std::uint64_t> parses_{0};
};

}  // namespace tessel::graph::languages::cypher
