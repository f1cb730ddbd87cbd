#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// The individual paths of a MATCH cannot change the answer when its rows reach a projection that ignores
// duplicates (DISTINCT, or only min, max and DISTINCT count or collect): its qualifying variable-length
// relationships (`append_pathless_var_length_places`) need no path info, which the step's hints then name.
namespace tessel::graph::languages::cypher::planner {

// min or max, or count or collect written with DISTINCT: the value does not change when rows repeat.
bool is_duplicate_insensitive_aggregate(const Expression& expression);

void mark_fast_var_length_paths(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
