/*
 * Rewrites a frame's cells in place, replacing node references by what they name in the graph.
 */
#include "graph/mutation/frame_node_refs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/node_ref_titles.hpp"

namespace tessel::graph::mutation {

void resolve_frame_node_refs(const dir_graph::DirGraph& graph, datatypes::DataFrame& frame,
                             std::initializer_list<std::string_view> kept) {
  std::vector<std::string> names = frame.column_names();
  // Drops the kept columns from the list, so the mapping skips them; a kept name that the frame
  // lacks has no effect.
  std::erase_if(names, [&](const std::string& name) { return std::ranges::find(kept, name) != kept.end(); });
  // One context serves all cells of the frame.
  languages::cypher::statement::NodeRefContext context(graph_backend(graph));
  frame.map_column_cells(
      [&](const datatypes::Value& cell) { return languages::cypher::statement::resolve_node_refs(context, cell); },
      names);
}

}  // namespace tessel::graph::mutation
