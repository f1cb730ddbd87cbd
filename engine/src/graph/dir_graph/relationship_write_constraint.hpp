#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// The connection type under which a write to the relationship's properties must be checked: its type's name
// when a NOT NULL or property-type constraint is declared for that connection type, else none. A removed or
// vacant edge gives none, and a graph without any relationship constraint answers without reading the edge.
std::optional<std::string> relationship_write_constraint_type(const DirGraph& graph, std::uint32_t edge);

}  // namespace tessel::graph::dir_graph
