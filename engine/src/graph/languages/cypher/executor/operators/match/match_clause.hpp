#pragma once

#include <optional>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/operators/match/match_row_writer.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"

// MATCH and OPTIONAL MATCH over the rows reaching them. Each incoming row (one empty row at the start of a
// statement) is joined with the matches of every pattern in turn; the nodes the row already binds anchor
// the patterns. A WHERE that follows the MATCH may be handed in to drop rows while they are made.
namespace tessel::graph::languages::cypher {
class MatchListNames;
}

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultSet;

// How a pattern of one labelled node whose property is set from the row meets many incoming rows: through a
// value table read once from the label (from 64 rows up), or by running the matcher for every row, the
// baseline the table is measured and checked against.
enum class RowJoin : bool { Indexed, RowByRow };

// The match's own condition (a clause's WHERE) with the test the planner prepared for it (none: it runs as
// written); nothing for a match without one.
inline executor::expression::StepWhere own_where(const MatchParts& match, const WhereTest* prepared) {
  return match.where != nullptr ? executor::expression::StepWhere(*match.where, prepared)
                                : executor::expression::StepWhere();
}

// `clause`: a MATCH clause or a fused step's match, read as its parts. `hints` are those the planner gave the
// step that keeps it (none for a MATCH made by an operator). `where`: the match's own condition (`own_where`),
// or for a match without one the condition a fused step or the WHERE after the clause gives it; a match's own
// condition given otherwise runs as written. `planned_names`: the slot names the step keeps (its
// `match_names`), which name the patterns of `clause`; without them the names are made for the run.
Outcome<ResultSet> execute_match(const executor::CypherExecutor& ex, const MatchParts& clause, const MatchHints& hints,
                                 ResultSet input, executor::expression::StepWhere where,
                                 RowJoin row_join = RowJoin::Indexed, const MatchListNames* planned_names = nullptr);

// OPTIONAL MATCH: a row without matches is kept once, with the pattern's new variables bound to null.
// `prepared_where`: the test the planner prepared for the clause's WHERE; none when it runs as written.
// `planned_names` as for execute_match.
Outcome<ResultSet> execute_optional_match(const executor::CypherExecutor& ex, const MatchParts& clause,
                                          const MatchHints& hints, ResultSet input,
                                          const WhereTest* prepared_where = nullptr,
                                          const MatchListNames* planned_names = nullptr);

}  // namespace tessel::graph::languages::cypher::statement
