#include "graph/storage/disk_graph_key_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/mapped/access_advice.hpp"

namespace tessel::graph::storage {
namespace {

// Edges per range of the names check, and the threads that check ranges at once.
constexpr std::uint64_t kEdgeCheckRange = std::uint64_t{1} << 18;
constexpr unsigned kEdgeCheckThreads = 8;

// Remembers the last key found among the names: keys come in long runs of one type, so most checks are
// one comparison.
class KnownKeys {
 public:
  explicit KnownKeys(const StringInterner& names) : names_(names) {}
  bool known(std::uint64_t key) {
    if (key == last_) return true;
    if (!names_.try_resolve(InternedKey{key})) return false;
    last_ = key;
    return true;
  }

 private:
  const StringInterner& names_;
  std::uint64_t last_ = 0;
};

// The data directory of the segment holding node `node` (edge `edge` when `by_edge`): the segments number
// nodes by their ranges and edges one after another; a graph without a manifest has one.
std::filesystem::path segment_dir_of(const disk::DiskTopology& topology, const std::filesystem::path& generation,
                                     std::uint64_t index, bool by_edge) {
  std::uint64_t edges_before = 0;
  for (const disk::SegmentSummary& segment : topology.segments) {
    const bool inside = by_edge ? index < edges_before + segment.edge_count
                                : index >= segment.node_id_lo && index < segment.node_id_hi;
    if (inside) return generation / disk::segment_dir_name(segment.segment_id);
    edges_before += segment.edge_count;
  }
  return generation / disk::segment_dir_name(topology.segments.empty() ? 0 : topology.segments.back().segment_id);
}

std::string unnamed_key(const std::string& what, const std::filesystem::path& file, std::uint64_t key,
                        const std::filesystem::path& names_file) {
  return "disk graph " + what + " in '" + file.string() + "' holds the key " + std::to_string(key) +
         ", which the names in '" + names_file.string() + "' do not hold";
}

}  // namespace

std::expected<void, std::string> disk_graph_names_check(const DiskGraph& graph, const StringInterner& names,
                                                        const std::filesystem::path& generation,
                                                        const std::filesystem::path& names_file) {
  const disk::DiskTopology& topology = graph.topology;
  // Arrays as their save listed them hold just the node and relationship types the segment list's summaries
  // name, as the save counted them from those slots and edges; at the open no edge has a record, and the
  // stored lists' keys are known from the open's decode. When all of those have names, so does every slot
  // and edge; otherwise the walks below find and name the first without.
  if (topology.as_saved()) {
    bool named = true;
    for (const auto& segment : topology.segments) {
      for (const auto& [type, count] : segment.node_type_counts) named = named && names.try_resolve(InternedKey{type});
      for (const std::uint64_t type : segment.conn_types) named = named && names.try_resolve(InternedKey{type});
    }
    for (const auto& [key, edge] : graph.stored_edge_property_keys) named = named && names.try_resolve(InternedKey{key});
    if (named) return {};
  }
  KnownKeys node_types(names);
  for (std::uint64_t node = 0; node < topology.node_slot_count(); ++node) {
    const disk::NodeSlot slot = topology.node_slot(static_cast<std::uint32_t>(node));
    if (slot.live() && !node_types.known(slot.node_type)) {
      return std::unexpected(unnamed_key("node slot " + std::to_string(node) + "'s type",
                                         segment_dir_of(topology, generation, node, false) / disk::kNodeSlotsFile,
                                         slot.node_type, names_file));
    }
  }
  // The first edge whose stored list holds a key without a name, from the keys the open found; only that
  // list is decoded again, to name its first such key.
  std::uint64_t first_unnamed_stored = topology.edge_slot_count();
  for (const auto& [key, edge] : graph.stored_edge_property_keys)
    if (edge < first_unnamed_stored && !names.try_resolve(InternedKey{key})) first_unnamed_stored = edge;
  // Ranges of edges are checked side by side, each keeping its first failure; the lowest failing range
  // names the edge a walk in edge order would have named.
  const std::uint64_t edges = topology.edge_slot_count();
  std::vector<std::optional<std::string>> failures((edges + kEdgeCheckRange - 1) / kEdgeCheckRange);
  const auto check_range = [&](std::size_t r) {
    KnownKeys connection_types(names);
    KnownKeys property_keys(names);
    const std::uint64_t end = std::min(edges, (r + 1) * kEdgeCheckRange);
    for (std::uint64_t edge = r * kEdgeCheckRange; edge < end; ++edge) {
      const auto index = static_cast<std::uint32_t>(edge);
      // A removed edge's endpoints read as none.
      const disk::EdgeEndpoints ends = topology.endpoints(index);
      if (ends.source == disk::kNoIndex) continue;
      if (!connection_types.known(ends.connection_type)) {
        failures[r] = unnamed_key("edge " + std::to_string(edge) + "'s connection type",
                                  segment_dir_of(topology, generation, edge, true) / disk::kEdgeEndpointsFile,
                                  ends.connection_type, names_file);
        return;
      }
      // The edge's record when it was made, else its stored list, decoded for the check alone (so the check
      // makes no records) and only for the edge the stored keys point at.
      const EdgeRecord* record = graph.edges.built(index);
      std::optional<disk::EdgePropertyListRef> stored;
      if (record == nullptr && edge == first_unnamed_stored)
        stored = disk::edge_property_store_get(graph.stored_edge_properties, index);
      if (record == nullptr && !stored) continue;
      for (const auto& [key, value] : record != nullptr ? record->properties : stored->list()) {
        if (!property_keys.known(key.value)) {
          failures[r] = unnamed_key("edge " + std::to_string(edge) + "'s properties",
                                    generation / disk::segment_dir_name(0) / disk::kEdgePropHeapFile, key.value,
                                    names_file);
          return;
        }
      }
    }
  };
  parallel::for_each_index_parallel(failures.size(), std::min(parallel::available_parallelism(), kEdgeCheckThreads),
                                    check_range);
  for (auto& failure : failures) {
    if (failure) return std::unexpected(std::move(*failure));
  }
  // The walk read every edge's endpoints; a statement reads back from the page cache those it walks.
  mapped::advise_array(topology.edge_endpoints, mapped::AccessAdvice::drop);
  return {};
}

std::expected<void, std::string> disk_graph_column_stores_check(const DiskGraph& graph, const StringInterner& names,
                                                                const std::filesystem::path& generation,
                                                                const std::filesystem::path& columns_file) {
  const disk::DiskTopology& topology = graph.topology;
  // Slots as their save listed them hold just the node types the segment list's summaries count: when each
  // of those has columns, so does every live slot; otherwise the walk below names the first slot without.
  if (topology.as_saved()) {
    bool stored = true;
    for (const auto& segment : topology.segments) {
      for (const auto& [type, count] : segment.node_type_counts) {
        stored = stored && (count == 0 || graph.column_stores.contains(InternedKey{type}));
      }
    }
    if (stored) return {};
  }
  std::uint64_t last = 0;
  bool any = false;
  for (std::uint64_t node = 0; node < topology.node_slot_count(); ++node) {
    const disk::NodeSlot slot = topology.node_slot(static_cast<std::uint32_t>(node));
    if (!slot.live() || (any && slot.node_type == last)) continue;
    if (!graph.column_stores.contains(InternedKey{slot.node_type})) {
      const auto name = names.try_resolve(InternedKey{slot.node_type});
      return std::unexpected("disk graph node slot " + std::to_string(node) + " in '" +
                             (segment_dir_of(topology, generation, node, false) / disk::kNodeSlotsFile).string() +
                             "' has the type '" + std::string(name ? *name : std::string_view("?")) + "', for which '" +
                             columns_file.string() + "' holds no columns");
    }
    last = slot.node_type;
    any = true;
  }
  return {};
}

}  // namespace tessel::graph::storage
