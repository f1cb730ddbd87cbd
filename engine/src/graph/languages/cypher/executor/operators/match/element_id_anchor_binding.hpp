#pragma once

#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The planner's element-id anchors of a MATCH (its step's hints) fix a node variable to the one node its WHERE allows. Bound in
// the incoming row, the variable makes the matcher start from that node (or test it where the pattern
// reaches it) instead of scanning. A variable the row already binds keeps its binding, and an id that names
// no live node binds nothing: the WHERE, which still runs, answers for it.
namespace tessel::graph::languages::cypher::statement {

void bind_element_id_anchors(const dir_graph::DirGraph& graph, const MatchHints& hints, executor::ResultRow& row);

}  // namespace tessel::graph::languages::cypher::statement
