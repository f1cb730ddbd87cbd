#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/match/match_row_writer.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/sliced_matches.hpp"

// The rows of a statement's first MATCH pulled one at a time, for an aggregation that consumes them as they
// come: the start candidates are expanded a slice at a time, so the MATCH is never held whole and a consumer
// that stops pulling stops the expansion.
namespace tessel::graph::languages::cypher::statement {

class MatchRowStream {
 public:
  // `pattern`, `predicate`, the places `hints` names (what the planner found of the pattern) and `planned_names`
  // (the slot names the plan keeps for the pattern; none: the stream makes its own) are borrowed for the
  // stream's life.
  MatchRowStream(const executor::CypherExecutor& ex, const Pattern& pattern, executor::expression::StepWhere predicate,
                 PatternHints hints, const MatchNames* planned_names = nullptr);
  // The matcher points at the stream's own empty row.
  MatchRowStream(const MatchRowStream&) = delete;
  MatchRowStream& operator=(const MatchRowStream&) = delete;

  // The next row, the end (null), or the first failure (which ends the stream). The row is the stream's own
  // and is overwritten by the next pull.
  executor::Outcome<const executor::ResultRow*> next();

 private:
  const executor::CypherExecutor* ex_;
  executor::expression::StepWhere predicate_;
  executor::expression::BoundReads bound_predicate_;
  executor::ResultRow empty_row_;
  executor::ResultRow row_;
  pattern::PatternMatcher matcher_;
  pattern::SlicedMatches slices_;
  // The slot names of the pattern, the plan's or `own_names_`, for the rows made from its matches.
  std::optional<MatchNames> own_names_;
  const MatchNames* names_;
  // Aimed at the stream's row, which is emptied before each match is written.
  MatchRowWriter writer_;
  std::vector<pattern::PatternMatch> pending_;
  std::size_t pending_position_ = 0;
  std::uint64_t step_ = 0;
  bool finished_ = false;
};

}  // namespace tessel::graph::languages::cypher::statement
