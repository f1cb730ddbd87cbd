#include "graph/storage/disk_graph_open.hpp"

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_edge_files.hpp"

namespace tessel::graph::storage {
namespace {

std::string disk_open_failed(const std::filesystem::path& root, const std::string& detail) {
  return "Failed to open disk graph at '" + root.string() + "': " + detail;
}

}  // namespace

std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_open(const std::filesystem::path& root) {
  auto current = disk::read_current_generation(root);
  if (!current) return std::unexpected(disk_open_failed(root, current.error().message));
  return disk_graph_open_generation(root, current->directory);
}

std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_open_generation(const std::filesystem::path& root,
                                                                                  const std::filesystem::path& generation) {
  auto graph = std::make_shared<DiskGraph>();
  if (auto bound = disk::disk_graph_bootstrap(graph->topology, graph->binding, graph->write_state, root, generation);
      !bound) {
    return std::unexpected(disk_open_failed(root, bound.error().message));
  }
  auto edges = disk_graph_load_edge_records(graph->topology, generation);
  if (!edges) return std::unexpected(disk_open_failed(root, edges.error().message));
  graph->edges = SharedChunks<EdgeRecord>(std::move(*edges));
  graph->nodes.resize(graph->topology.node_slot_count());
  for (std::uint32_t node = 0; node < graph->nodes.size(); ++node) {
    const auto slot = graph->topology.node_slot(node);
    if (slot.live()) graph->nodes.mut(node).node_type = InternedKey{slot.node_type};
  }
  return graph;
}

}  // namespace tessel::graph::storage
