#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// Recognises UNWIND of instants, then a MATCH of one labelled node pattern whose WHERE keeps the matches
// valid at the row's instant, and replaces the MATCH and the WHERE by the valid-at join, which matches the
// pattern once for every incoming row instead of once per row. When the statement only counts those matches
// per outer row, the join emits the counts and the RETURN sums them.
namespace tessel::graph::languages::cypher::planner {

void fuse_unwind_valid_at(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
