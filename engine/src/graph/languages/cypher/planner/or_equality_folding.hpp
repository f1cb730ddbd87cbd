#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// n.k = 1 OR n.k = $p OR n.k = 3 is one membership test, n.k IN [1, $p, 3], answered from a set built once
// per statement instead of one comparison per disjunct and row. Equalities on other properties and every
// other disjunct stay, after the membership tests, in their written order. Only the conditions of a MATCH's
// WHERE and of WHERE and FILTER clauses are folded, through AND and NOT (never through XOR).
namespace tessel::graph::languages::cypher::planner {

void fold_or_to_in(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
