#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// Where the graph records that every relationship of each type an edge names ends, in the written
// direction, at nodes of exactly one type, and that is the one label the far node asks for, the matcher may
// leave out the far node's label test: the MATCH step lists those relationship elements among its hints. The
// plan holds the metadata's answer of the graph version it was planned on; a write moves the version and so
// plans the statement again.
namespace tessel::graph::languages::cypher::planner {

void mark_skip_target_type_check(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
