#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// MATCH ... WITH ... WHERE p: when p reads only names the MATCH bound and the WITH passes on unchanged, p
// filters the same rows before the projection as after it, so it moves into a WHERE directly after the
// MATCH, where the push-down can take its conditions into the node patterns and their indexes. A WITH that
// aggregates, deduplicates or caps groups keeps its WHERE, as does one that rebinds a name the WHERE reads.
namespace tessel::graph::languages::cypher::planner {

void hoist_with_where(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
