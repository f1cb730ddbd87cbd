#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A relationship of one fixed length, -[:R*1]-> or -[:R*2]->, written without a variable, filter or type
// parameter, is the same walk as that many single hops through anonymous nodes; single hops take the
// matcher's direct expansion instead of its breadth-first path enumeration. Only short patterns (two hops in
// all) are rewritten, and never one a path variable names, whose length and elements must stay as written.
// The matcher keeps relationships distinct across the hops of one pattern, as the path walk does.
namespace tessel::graph::languages::cypher::planner {

void lower_fixed_var_length_hops(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
