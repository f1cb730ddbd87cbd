#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::datatypes {
class Value;
}

namespace tessel::graph::dir_graph {

// Whether the name, seen through the type's field aliases, denotes the node's type ("type", "node_type" or
// "label") rather than a stored property.
bool is_type_property_name(const DirGraph& graph, std::string_view node_type, std::string_view property);

// Whether a stored property named `candidate` may serve for the requested name.
bool is_stored_property_name(const DirGraph& graph, std::optional<std::string_view> node_type,
                             std::string_view requested, std::string_view candidate);

// The nodes a composite index of the type over exactly these properties holds for the values (each value
// read as every key it may be stored under); none when no such index exists, when a property names the type,
// when a date or date-time value meets an index holding date-like texts, or when the keys would combine into
// more lookups than the bound allows. The properties may come in any order, the values in theirs.
std::optional<NodeList> lookup_composite_index(const DirGraph& graph, std::string_view type,
                                               std::span<const std::string> properties,
                                               std::span<const datatypes::Value> values);
// Whether a composite index of the type over these properties exists.
bool has_composite_index(const DirGraph& graph, std::string_view type, std::span<const std::string> properties);
// The refusal of an index on a name that is only a secondary label (no node of that type, no declared node
// schema); none otherwise.
std::optional<std::string> secondary_label_index_warning(const DirGraph& graph, std::string_view name);

}  // namespace tessel::graph::dir_graph
