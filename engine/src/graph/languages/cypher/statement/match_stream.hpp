#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"

// The rows of a statement's first MATCH pulled one at a time, for an aggregation that consumes them as they
// come: the start candidates are expanded a slice at a time, so the MATCH is never held whole.
namespace tessel::graph::languages::cypher::statement {

class MatchRowStream {
 public:
  // `pattern` and `predicate` are borrowed for the stream's life.
  MatchRowStream(const executor::CypherExecutor& ex, const Pattern& pattern, const Predicate* predicate);
  // The matcher points at the stream's own empty row.
  MatchRowStream(const MatchRowStream&) = delete;
  MatchRowStream& operator=(const MatchRowStream&) = delete;

  // The next row, the end (none), or the first failure (which ends the stream).
  executor::Outcome<std::optional<executor::ResultRow>> next();

 private:
  executor::Status fill();

  const executor::CypherExecutor* ex_;
  const Pattern* pattern_;
  const Predicate* predicate_;
  executor::ResultRow empty_row_;
  pattern::PatternMatcher matcher_;
  std::optional<std::vector<executor::NodeIndex>> candidates_;
  std::size_t position_ = 0;
  std::size_t chunk_ = 1;
  std::deque<executor::ResultRow> ready_;
  std::uint64_t step_ = 0;
  bool finished_ = false;
};

}  // namespace tessel::graph::languages::cypher::statement
