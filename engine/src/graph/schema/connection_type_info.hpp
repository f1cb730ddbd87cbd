#pragma once

#include "hashing/flat_hash.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "graph/schema/connection_type_fwd.hpp"

namespace tessel::graph::dir_graph {

// What a graph has seen of one connection type: the node types at its two ends and its property dtypes.
struct ConnectionTypeInfo {
  hashing::FlatHashSet<std::string> source_types;
  hashing::FlatHashSet<std::string> target_types;
  // Property name -> dtype name (a value kind name, "Unknown", or "mixed").
  hashing::FlatHashMap<std::string, std::string> property_types;
  friend bool operator==(const ConnectionTypeInfo&, const ConnectionTypeInfo&) = default;
};

// Whether a recorded and a new dtype ask for no change (none), or the dtype to record: none for a new "Null"
// or "Unknown", for names equal but for ASCII case, and over a recorded "mixed"; the new dtype over a
// recorded "Unknown" or "Null"; "mixed" for any other difference.
std::optional<std::string> type_name_matches(std::string_view recorded, std::string_view incoming);

// Whether the entry's recorded dtype for the property already accounts for `dtype`.
bool connection_property_type_is_current(const ConnectionTypeInfo& info, std::string_view property,
                                         std::string_view dtype);
void merge_connection_property_type(hashing::FlatHashMap<std::string, std::string>& property_types,
                                    std::string property, std::string dtype);

}  // namespace tessel::graph::dir_graph
