#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A MATCH of one chain of single hops, each typed, with no type name written twice, can never bind one
// relationship to two of its elements: the matcher may skip the record of the relationships already used.
namespace tessel::graph::languages::cypher::planner {

bool is_disjoint_fixed_chain(const Pattern& pattern);

void mark_disjoint_fixed_trails(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
