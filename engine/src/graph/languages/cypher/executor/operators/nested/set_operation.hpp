#pragma once

#include <cstddef>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/step_range_run.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// UNION, UNION ALL, INTERSECT and EXCEPT: the rows reaching the clause are the left side, the clause's query
// is run on its own for the right side, and the two are combined. Rows are compared by their values under the
// output columns (the DISTINCT equality: kinds must agree, NaN equals NaN, -0.0 equals 0.0); two different
// rows are never taken for one, whatever their hashes.
namespace tessel::graph::languages::cypher::statement {

// Runs the chain of set operations `clause` opens. Each arm runs its planned steps in `planned` (the bodies of
// the step that keeps the clause), or its clauses as written where the planner left them. Inside a CALL { }
// body (`scope` set) each right side starts from the body's seed row, as the left side did. `run` runs the
// steps of the right side.
executor::Outcome<executor::ResultSet> execute_set_operation(const executor::CypherExecutor& ex,
                                                             const UnionClause& clause, const PlannedBodies* planned,
                                                             executor::ResultSet left, StepRangeRun run,
                                                             const SubqueryScope* scope = nullptr);

// The hash the combining step files row keys under. Equal hashes never make rows equal; a caller may hand in
// any hash (tests hand in one that maps every row to one bucket).
using RowKeyHash = std::size_t (*)(const executor::aggregation::GroupKey& key) noexcept;

// The combining step alone. A left side without columns takes the right side's without a check.
executor::Outcome<executor::ResultSet> combine_set_operation(const executor::CypherExecutor& ex,
                                                             SetOperationKind kind, bool all,
                                                             executor::ResultSet left, CypherResult right,
                                                             RowKeyHash hash = nullptr);

}  // namespace tessel::graph::languages::cypher::statement
