#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::languages::cypher::planner {

// The node types whose indexes can answer an equality pattern on a materialised ontology label: the declared
// classes below the label, then the label itself, keeping those that hold nodes. None when there are no keys,
// when the label is not managed or is managed Open (it may then have members the closure does not list), or
// when some member cannot answer some key by its id index or a property index. A node scan on the label may
// probe these types instead of walking the label's members, and EXPLAIN names them.
std::optional<std::vector<std::string>> closure_probe_member_types(const dir_graph::DirGraph& graph,
                                                                   std::string_view label,
                                                                   const std::vector<std::string>& keys);

}  // namespace tessel::graph::languages::cypher::planner
