#include "graph/storage/disk_graph_open.hpp"

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/generation_rebind.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_edge_files.hpp"
#include "graph/storage/timing/load_timer.hpp"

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
  // Each stage of the open prints its own line, timed since the one before, when load timing is on.
  timing::LoadTimer stages = timing::load_timer_start();
  if (auto bound = disk::disk_graph_bootstrap(graph->topology, graph->binding, graph->write_state, root, generation, &stages);
      !bound) {
    return std::unexpected(disk_open_failed(root, bound.error().message));
  }
  // The records are made on demand; the stored edge lists are decoded once here only to refuse a generation
  // with one that does not decode.
  auto stored = disk_graph_open_edge_properties(graph->topology, generation);
  if (!stored) return std::unexpected(disk_open_failed(root, stored.error().message));
  graph->stored_edge_properties = std::move(stored->store);
  graph->stored_edge_property_keys = std::move(stored->first_edge_of_key);
  timing::load_timer_mark("dg.edge_properties", stages);
  graph->edges = decltype(graph->edges)::unbuilt(graph->topology.edge_slot_count());
  graph->nodes = decltype(graph->nodes)::unbuilt(graph->topology.node_slot_count());
  return graph;
}

}  // namespace tessel::graph::storage
