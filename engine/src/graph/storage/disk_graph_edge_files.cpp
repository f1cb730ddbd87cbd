#include "graph/storage/disk_graph_edge_files.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {

namespace {

// The edge's list as the graph holds it: its record's when the record was made (every change goes there),
// else the stored bytes the record would be made from, copied as they are.
bool edge_has_properties(const DiskGraph& graph, std::uint32_t edge) {
  if (!graph.edge_live(edge)) return false;
  if (const EdgeRecord* record = graph.edges.built(edge)) return !record->properties.empty();
  if (graph.stored_edge_properties.base == nullptr) return false;
  const auto stored = disk::edge_property_store_slice(*graph.stored_edge_properties.base, edge);
  return stored && !stored->empty();
}

void encode_edge_properties(const DiskGraph& graph, std::uint32_t edge, std::vector<std::uint8_t>& heap) {
  if (!graph.edge_live(edge)) return;
  if (const EdgeRecord* record = graph.edges.built(edge)) {
    if (!record->properties.empty()) disk::edge_properties_encode(record->properties, heap);
    return;
  }
  if (graph.stored_edge_properties.base == nullptr) return;
  if (const auto stored = disk::edge_property_store_slice(*graph.stored_edge_properties.base, edge))
    heap.insert(heap.end(), stored->begin(), stored->end());
}

}  // namespace

std::expected<void, mapped::IoError> disk_graph_write_edge_properties(const DiskGraph& graph,
                                                              const std::filesystem::path& graph_dir) {
  const auto edge_count = static_cast<std::uint32_t>(graph.topology.edge_slot_count());
  bool any_list = false;
  for (std::uint32_t edge = 0; edge < edge_count && !any_list; ++edge) any_list = edge_has_properties(graph, edge);
  // Edges whose records were never made are written from their stored bytes, so a save makes no records.
  return disk::edge_property_files_save(
      graph_dir, edge_count,
      [&](std::uint32_t edge, std::vector<std::uint8_t>& heap) { encode_edge_properties(graph, edge, heap); },
      !any_list);
}

std::expected<disk::EdgePropertyStore, mapped::IoError> disk_graph_write_renumbered_edge_properties(
    const DiskGraph& graph, const disk::EdgeRenumbering& renumbering, const std::filesystem::path& directory) {
  std::vector<std::uint32_t> old_of(renumbering.kept, disk::kNoIndex);
  bool any_list = false;
  for (std::uint64_t edge = 0; edge < renumbering.old_slots(); ++edge) {
    const std::uint32_t slot = renumbering.new_slot[edge];
    if (slot == disk::kNoIndex) continue;
    old_of[slot] = static_cast<std::uint32_t>(edge);
    any_list = any_list || edge_has_properties(graph, static_cast<std::uint32_t>(edge));
  }
  std::error_code code;
  std::filesystem::create_directories(directory, code);
  if (code) return std::unexpected(mapped::io_error_with_context("creating", directory, mapped::IoError::from_errno(code.value())));
  auto written = disk::edge_property_files_write(
      directory, renumbering.kept,
      [&](std::uint32_t edge, std::vector<std::uint8_t>& heap) { encode_edge_properties(graph, old_of[edge], heap); },
      !any_list);
  if (!written) return std::unexpected(written.error());
  const auto [offsets_len, heap_len] = disk::edge_property_store_file_sizes(directory);
  return disk::edge_property_store_open(directory, offsets_len, heap_len);
}

namespace {

// What one range of edges gives the open: the first list in it that does not decode, else the keys its
// lists hold with the first edge of each.
struct RangeCheck {
  std::optional<mapped::IoError> error;
  hashing::FlatHashMap<std::uint64_t, EdgeIndex> first_edge_of_key;
};

constexpr std::size_t kEdgesPerRange = std::size_t{1} << 18;

RangeCheck check_range(const disk::DiskTopology& topology, const disk::EdgePropertyStore& store, std::uint32_t begin,
                       std::uint32_t end) {
  RangeCheck out;
  std::uint64_t last_key = 0;
  bool any_key = false;
  for (std::uint32_t edge = begin; edge < end; ++edge) {
    if (topology.edge_removed(edge)) continue;
    auto stored = disk::edge_property_store_read(store, edge);
    if (!stored) {
      out.error = std::move(stored.error());
      return out;
    }
    if (!*stored) continue;
    for (const auto& [key, value] : (*stored)->list()) {
      // Lists mostly repeat one key set, so the last key seen spares most lookups.
      if (any_key && key.value == last_key) continue;
      out.first_edge_of_key.try_emplace(key.value, edge);
      last_key = key.value;
      any_key = true;
    }
  }
  return out;
}

}  // namespace

std::expected<StoredEdgeProperties, mapped::IoError> disk_graph_open_edge_properties(const disk::DiskTopology& topology,
                                                                                   const std::filesystem::path& graph_dir) {
  auto store = disk::edge_property_store_open_recorded(graph_dir);
  if (!store) return std::unexpected(store.error());
  StoredEdgeProperties out{std::move(*store), {}};
  // A store without stored bytes has no list to decode and no key to find: every edge reads as none.
  if (out.store.overlay.empty() && (!out.store.base || out.store.base->heap.bytes().empty())) return out;
  // Ranges of edges are decoded side by side (reads only: the store and topology are not changed); the
  // answer is the one a walk in edge order gives, the first failing range's error or every range's keys
  // joined in range order.
  const auto edge_count = static_cast<std::uint32_t>(topology.edge_slot_count());
  const std::size_t ranges = (edge_count + kEdgesPerRange - 1) / kEdgesPerRange;
  std::vector<RangeCheck> checked(ranges);
  parallel::for_each_index_parallel(ranges, parallel::available_parallelism(), [&](std::size_t range) {
    const auto begin = static_cast<std::uint32_t>(range * kEdgesPerRange);
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(edge_count, begin + kEdgesPerRange));
    checked[range] = check_range(topology, out.store, begin, end);
  });
  for (RangeCheck& range : checked) {
    if (range.error) return std::unexpected(std::move(*range.error));
    for (const auto& [key, edge] : range.first_edge_of_key) out.first_edge_of_key.try_emplace(key, edge);
  }
  return out;
}

}  // namespace tessel::graph::storage
