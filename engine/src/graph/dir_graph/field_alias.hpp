#pragma once

#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// The name a statement uses, seen through the node type's field aliases: the type's id alias becomes "id"
// (an id alias that is literally "title" is ignored), its title alias "title", any other name stays. The
// result borrows either the given name or a literal.
std::string_view resolve_field_alias(const DirGraph& graph, std::string_view node_type, std::string_view name);

// Whether a name denotes a node's type rather than a stored property.
bool names_node_type(std::string_view name) noexcept;

}  // namespace tessel::graph::dir_graph
