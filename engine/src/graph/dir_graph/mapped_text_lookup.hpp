#pragma once

#include <optional>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// On a graph in the mapped storage mode, the nodes of every type whose property may equal `value` (whose
// property is a text starting with `prefix`), ascending, from the store's sorted index of the property's texts
// as statements read them (aliases and the title under "name" included), built on first use and kept until a
// node changes. Every node whose property passes the test is among them. None on other graphs, for a value
// that something other than a text may equal, and for the empty prefix: the caller scans then.
std::optional<NodeList> mapped_text_equal_nodes(const DirGraph& graph, std::string_view property,
                                                const datatypes::Value& value);
std::optional<NodeList> mapped_text_prefix_nodes(const DirGraph& graph, std::string_view property,
                                                 std::string_view prefix);

}  // namespace tessel::graph::dir_graph
