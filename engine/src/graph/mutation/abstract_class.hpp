#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// The concrete ontology classes below `node_type` (byte order) when it is an abstract class; none when it
// is not one, or the graph has no ontology. Both the batch road and CREATE refuse such a type by this list.
std::optional<std::vector<std::string>> concrete_descendants_of_abstract(const dir_graph::DirGraph& graph,
                                                                         std::string_view node_type);

}  // namespace tessel::graph::mutation
