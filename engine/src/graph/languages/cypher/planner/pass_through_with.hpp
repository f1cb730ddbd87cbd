#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A WITH that only passes variables on under their own names (no DISTINCT, WHERE, ORDER BY, SKIP or LIMIT
// of its own) changes no row; it only hides the names it leaves out. Where no later clause mentions a name
// it hides, the WITH is deleted, so that the clauses around it meet (a MATCH after it can be ordered with
// the one before). Names are looked for in the Cypher text of the later clauses, which finds every mention
// and at worst a few more (inside a string), so that a doubtful case keeps its WITH.
namespace tessel::graph::languages::cypher::planner {

void fold_pass_through_with(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
