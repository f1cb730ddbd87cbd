#pragma once

#include <initializer_list>
#include <string_view>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// A batch stores no node named by its storage slot: inside the list and map cells of every column but the
// `kept` ones (the identity columns, which name nodes by id), each reference becomes the title of the node
// it names in `graph` now, and a reference to a node that is gone becomes Null. A frame cannot hold a
// reference as a cell of its own, only inside a list or a map.
void resolve_frame_node_refs(const dir_graph::DirGraph& graph, datatypes::DataFrame& frame,
                             std::initializer_list<std::string_view> kept);

}  // namespace tessel::graph::mutation
