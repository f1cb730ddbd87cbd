#pragma once

#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/operators/step_range_run.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// CALL { } subqueries: the body runs once per incoming row, seeded with the names the clause imports, and its
// result rows are joined to that row (no result rows drop it). Only the body's RETURN columns leave it, and
// they may not reuse a name of the outer scope.
namespace tessel::graph::languages::cypher::statement {

// `outer_scope` holds the names in scope just before the clause; `run` runs the body's steps: those the planner
// made of it in `planned` (the bodies of the step that keeps the clause), or its clauses as written where it
// left the body.
executor::Outcome<executor::ResultSet> execute_call_subquery(const executor::CypherExecutor& ex,
                                                             const CallSubqueryParts& subquery,
                                                             const PlannedBodies* planned,
                                                             executor::ResultSet input,
                                                             const std::vector<std::string>& outer_scope,
                                                             StepRangeRun run);

// Binds each of `names` in `into` as `from` binds it: a node, relationship or path as such, a value other than
// null as that value. A name `from` lacks (or holds as null) is bound to null, which a pattern anchored on it
// never matches.
void bind_seed_names(const executor::ResultRow& from, const std::vector<std::string>& names,
                     executor::ResultRow& into);
// The same, for names read from every row of a set: each at the slot the last row held it in.
void bind_seed_names(const executor::ResultRow& from, std::span<const executor::expression::LearntName> names,
                     executor::ResultRow& into);

}  // namespace tessel::graph::languages::cypher::statement
