#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operator of the valid-at join. When the label's validity is declared and its endpoint index is built
// with every bound readable, the pattern is matched once, independently of the incoming rows, and each row is
// joined with the matches valid at the row's instant, read from the index; in count mode each row instead
// carries the number of those matches. Whenever that road cannot answer exactly (a statement filtered by a
// valid-time context, secondary labels, bounds named other than declared, an index that declined, an instant
// that is no instant or finer than microseconds), the MATCH and the whole WHERE run as written, so the rows
// are always those of the clauses the join replaced. `step`: the fused step, whose hints hold nothing but the
// conditions the planner moved into the pattern's nodes (the MATCH tests them as its own step would) and whose
// prepared tests stand for the join's conditions.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_valid_at_join(const executor::CypherExecutor& ex,
                                                                   const fused::ValidAtJoinClause& clause,
                                                                   const PlanStep& step,
                                                                   executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::statement
