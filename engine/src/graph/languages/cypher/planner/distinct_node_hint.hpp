#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A MATCH whose RETURN reads only one node variable and ignores repeated rows (RETURN DISTINCT over that
// node and its properties, or only min, max and DISTINCT count or collect of them) needs one row per
// distinct node: the hint lets the MATCH drop the rows that repeat a node it already gave. The hint is set
// only where the RETURN follows the MATCH directly, so that every condition on the rows (the MATCH's own
// WHERE) is tested before a row is dropped.
namespace tessel::graph::languages::cypher::planner {

void push_distinct_into_match(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
