#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/type_metadata.hpp"

// The compact tags by which type listings name node types, such as Person[l,m,geo,vec]: a size class, a
// property-width class and the capabilities that tell an agent where spatial, time-series or vector queries
// apply.
namespace tessel::graph::description {

struct TypeCapabilities {
  bool ts = false;   // a time-series configuration
  bool loc = false;  // a location, named points, or a property recorded as a point
  bool geo = false;  // a geometry property or named shapes
  bool vec = false;  // a node embedding store

  friend bool operator==(const TypeCapabilities&, const TypeCapabilities&) = default;
};

using CapabilityMap = std::map<std::string, TypeCapabilities, std::less<>>;

// Every type of the type index but the recipe and skill records, supporting types included.
CapabilityMap type_capability_flags(const dir_graph::DirGraph& graph);
// Those of `types` the type index holds.
CapabilityMap type_capability_flags_for(const dir_graph::DirGraph& graph, std::span<const std::string> types);
// ORs each supporting type's flags into its parent's entry, all noted before any change, so a grandchild
// reaches its parent but not its grandparent; a parent without an entry is not added.
void fold_capabilities_into_parents(CapabilityMap& map, const dir_graph::TypeNameMapping& parent_types);
// "ts", "geo", "loc", "vec" of the set flags, comma-joined.
std::string capability_list(const TypeCapabilities& flags);
// Name[size,width] or Name[size,width,capabilities], the name escaped.
std::string compact_type_tag(std::string_view name, std::uint64_t nodes, std::uint64_t properties,
                             const TypeCapabilities& flags);

}  // namespace tessel::graph::description
