#include "graph/storage/disk_graph_edge_files.hpp"

#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {

std::expected<void, mapped::IoError> disk_graph_write_edge_properties(const DiskGraph& graph,
                                                              const std::filesystem::path& graph_dir) {
  const auto edge_count = static_cast<std::uint32_t>(graph.topology.edge_slot_count());
  bool any_list = false;
  for (std::uint32_t edge = 0; edge < edge_count && !any_list; ++edge) {
    const EdgeRecord* record = graph.edge(edge);
    any_list = record != nullptr && !record->properties.empty();
  }
  return disk::edge_property_files_save(
      graph_dir, edge_count,
      [&](std::uint32_t edge, std::vector<std::uint8_t>& heap) {
        const EdgeRecord* record = graph.edge(edge);
        if (record != nullptr && !record->properties.empty()) disk::edge_properties_encode(record->properties, heap);
      },
      !any_list);
}

std::expected<std::vector<EdgeRecord>, mapped::IoError> disk_graph_load_edge_records(const disk::DiskTopology& topology,
                                                                             const std::filesystem::path& graph_dir) {
  auto store = disk::edge_property_store_open_recorded(graph_dir);
  if (!store) return std::unexpected(store.error());
  std::vector<EdgeRecord> records(topology.edge_slot_count());
  for (std::uint32_t edge = 0; edge < records.size(); ++edge) {
    if (topology.edge_removed(edge)) continue;
    records[edge].connection_type = InternedKey{topology.endpoints(edge).connection_type};
    auto stored = disk::edge_property_store_read(*store, edge);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) records[edge].properties = std::move(**stored).take();
  }
  return records;
}

}  // namespace tessel::graph::storage
