#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// count(v) over a variable that a MATCH binds in every row is the number of rows, count(*), which the
// aggregation and the count fusions answer without reading v. The column keeps the name count(v) had.
// Statements with a WITH or ORDER BY are left alone: a projection may rebind or drop the name.
namespace tessel::graph::languages::cypher::planner {

void rewrite_count_bound_var_to_star(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
