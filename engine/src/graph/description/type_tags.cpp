/*
 * Derives four capability flags for a node type from the graph's configurations, recorded property
 * types and embedding stores, and prints them with two size classes as a compact tag. Both map
 * builders rely on one per-type derivation and differ only in which types they walk. Folding works
 * on a finished map, so it belongs between building the map and printing tags from it.
 */
#include "graph/description/type_tags.hpp"

#include <utility>
#include <vector>

#include "graph/description/census.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::description {
namespace {

bool has_node_store(const dir_graph::DirGraph& graph, std::string_view type) {
  const auto* stores = graph_embedding_stores(graph);
  if (stores == nullptr) return false;
  // Store keys sort by type first, and an empty second part sorts before any other, so the search
  // lands on the type's first store if it has one. Otherwise it lands on a later type or the end:
  // with only a ("Person", "bio") key, a search for "Paper" stops there and the comparison below
  // turns it down.
  auto at = stores->nodes.lower_bound(std::pair<std::string_view, std::string_view>{type, std::string_view{}});
  return at != stores->nodes.end() && at->first.first == type;
}

TypeCapabilities capabilities_of(const dir_graph::DirGraph& graph, std::string_view type) {
  TypeCapabilities flags;
  const std::string name(type);
  flags.ts = graph_catalogue(graph).timeseries_configs().contains(name);
  if (auto spatial = graph_catalogue(graph).spatial_configs().find(name);
      spatial != graph_catalogue(graph).spatial_configs().end()) {
    flags.loc = spatial->second.location.has_value() || !spatial->second.points.empty();
    flags.geo = spatial->second.geometry.has_value() || !spatial->second.shapes.empty();
  }
  // The recorded property types are consulted only when the spatial configuration gave no
  // location. They can set loc but never geo, and the spelling's case is ignored, so "Point" and
  // "POINT" both count.
  if (!flags.loc) {
    const auto& metadata = *graph_node_type_metadata(graph);
    if (auto recorded = metadata.find(type); recorded != metadata.end()) {
      for (const auto& [property, dtype] : recorded->second) {
        if (text::ascii_iequals(dtype, "point")) {
          flags.loc = true;
          break;
        }
      }
    }
  }
  flags.vec = has_node_store(graph, type);
  return flags;
}

}  // namespace

CapabilityMap type_capability_flags(const dir_graph::DirGraph& graph) {
  CapabilityMap map;
  for (const std::string_view type : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    if (type == kRecipeType || type == kSkillType) continue;
    map.emplace(std::string(type), capabilities_of(graph, type));
  }
  return map;
}

// Unlike type_capability_flags, this keeps recipe and skill types when the caller asks for them. A
// name listed twice still gives one entry.
CapabilityMap type_capability_flags_for(const dir_graph::DirGraph& graph, std::span<const std::string> types) {
  CapabilityMap map;
  for (const std::string& type : types) {
    if (storage::disk::type_indices_contains(graph_type_indices(graph), type)) {
      map.emplace(type, capabilities_of(graph, type));
    }
  }
  return map;
}

void fold_capabilities_into_parents(CapabilityMap& map, const dir_graph::TypeNameMapping& parent_types) {
  // Holds copies of the flags as they were before the fold, so the order of parent_types cannot
  // change the result. The parent names are views into parent_types, which must stay unchanged
  // until the second loop ends.
  std::vector<std::pair<std::string_view, TypeCapabilities>> noted;
  for (const auto& [child, parent] : parent_types) {
    if (auto found = map.find(child); found != map.end()) noted.emplace_back(parent, found->second);
  }
  for (const auto& [parent, flags] : noted) {
    auto found = map.find(parent);
    if (found == map.end()) continue;
    found->second.ts |= flags.ts;
    found->second.loc |= flags.loc;
    found->second.geo |= flags.geo;
    found->second.vec |= flags.vec;
  }
}

// The text order is fixed by the calls below and puts geo before loc, unlike the struct's fields.
// No flag set gives an empty string, which compact_type_tag tests to leave out the last comma.
std::string capability_list(const TypeCapabilities& flags) {
  std::string out;
  const auto add = [&out](bool set, const char* name) {
    if (!set) return;
    if (!out.empty()) out += ',';
    out += name;
  };
  add(flags.ts, "ts");
  add(flags.geo, "geo");
  add(flags.loc, "loc");
  add(flags.vec, "vec");
  return out;
}

std::string compact_type_tag(std::string_view name, std::uint64_t nodes, std::uint64_t properties,
                             const TypeCapabilities& flags) {
  // Upper bounds are inclusive: 9 nodes give "vs", 10 give "s", 10'000 give "vl". In the size
  // class "vl" marks the most nodes, but in the width class below it marks the fewest properties.
  // So 1'200 nodes, 12 properties and geo alone end in [l,m,geo].
  const char* size = nodes <= 9 ? "vs" : nodes <= 99 ? "s" : nodes <= 999 ? "m" : nodes <= 9'999 ? "l" : "vl";
  const char* width = properties <= 3 ? "vl" : properties <= 8 ? "l" : properties <= 15 ? "m" : properties <= 30 ? "h" : "vh";
  std::string out = xml_escape(name);
  out += '[';
  out += size;
  out += ',';
  out += width;
  const std::string capabilities = capability_list(flags);
  if (!capabilities.empty()) out += "," + capabilities;
  return out + "]";
}

}  // namespace tessel::graph::description
