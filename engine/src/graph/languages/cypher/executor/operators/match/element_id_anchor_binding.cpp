/*
 * Binds anchored variables in the row in place, passing over names already taken and nodes without
 * a type key in the graph.
 */
#include "graph/languages/cypher/executor/operators/match/element_id_anchor_binding.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

void bind_element_id_anchors(const dir_graph::DirGraph& graph, const MatchHints& hints, executor::ResultRow& row) {
  for (const auto& [variable, node] : hints.node_anchors) {
    // A variable held as a null value also counts as bound: only a null pointer means absent.
    if (row.node(variable) || row.edge(variable) || row.path(variable) || row.value(variable) != nullptr) continue;
    if (!dir_graph::node_type_key(graph_backend(graph), node)) continue;
    row.bind_node(variable, node);
  }
}

}  // namespace tessel::graph::languages::cypher::statement
