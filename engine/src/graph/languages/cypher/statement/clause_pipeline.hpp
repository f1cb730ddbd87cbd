#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/operators/step_range_run.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The steps of one plan run in order over the rows each hands to the next. Before every step the deadline and
// the cancel flag are tested; after it, its row count is held against the work budget or the safety ceiling.
// What the pipeline does around a step (a MATCH taking the WHERE after it into the match, so rows the WHERE
// would drop are never materialised; an UNWIND's row cap; the names a WITH carries and where they are dropped)
// the planner decided and the step keeps (`PlanStep::pipeline`).
namespace tessel::graph::languages::cypher::statement {

// `scope` is set only for the body of a CALL { } subquery. `opens_statement`: the clauses begin the statement,
// so a first clause that starts from a row gets one empty row; a run of read clauses after a write clause starts
// from the rows it is given, even none.
executor::Outcome<executor::ResultSet> run_clause_pipeline(const executor::CypherExecutor& ex,
                                                           const std::vector<PlanStep>& clauses,
                                                           executor::ResultSet input,
                                                           const SubqueryScope* scope = nullptr,
                                                           bool opens_statement = true);

// The clauses at positions [begin, end) of `clauses` alone; the positions stay those of the whole list, so that
// what a clause reads of its neighbours is read as in the whole run. `node_bindings_stand` is handed to every
// WITH (see execute_with).
executor::Outcome<executor::ResultSet> run_clause_range(const executor::CypherExecutor& ex,
                                                        const std::vector<PlanStep>& clauses, std::size_t begin,
                                                        std::size_t end, executor::ResultSet input,
                                                        const SubqueryScope* scope, bool opens_statement = true,
                                                        bool node_bindings_stand = false);

}  // namespace tessel::graph::languages::cypher::statement
