#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operators of the fused MATCH ... RETURN and MATCH ... WITH aggregates: the group nodes are the matches
// of the grouping end alone, and each one's count of pattern matches comes from a shared per-type count table,
// the node's own adjacency, or the pattern matcher anchored at it. No row is built per match; the output holds
// the rows the RETURN or WITH would have made, with nodes that match nothing left out as grouping leaves them.
namespace tessel::graph::languages::cypher::statement {

// `hints`: the step's, whose relationship filters the counted pattern's elements test.
executor::Outcome<executor::ResultSet> execute_fused_match_return_aggregate(const executor::CypherExecutor& ex,
                                                                            const fused::MatchReturnAggregate& clause,
                                                                            const MatchHints& hints,
                                                                          const WhereTest* prepared_with_where);

// The budget test of the operators that visit every node whatever the budget: a work budget below the
// graph's node count refuses them up front rather than part-way through. A refused step's outcome is the
// refusal, which names the operator by `label`; the operator then does not run.
bool refused_by_aggregate_budget(FusedStepRun& run, std::string_view label);

executor::Outcome<executor::ResultSet> execute_fused_match_with_aggregate(const executor::CypherExecutor& ex,
                                                                          const fused::MatchWithAggregate& clause,
                                                                          const MatchHints& hints,
                                                                          const WhereTest* prepared_with_where);

}  // namespace tessel::graph::languages::cypher::statement
