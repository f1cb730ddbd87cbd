/*
 * Copies an in-memory graph into a new disk root. The root is created from an empty topology, then
 * each node and edge slot of the source is replayed in number order through the ordinary add
 * operations, and one save writes the result as the next generation. Slots vacant in the source
 * get placeholders that are removed only after the replay, so the slots behind them keep their
 * numbers.
 */
#include "graph/storage/disk_graph_build.hpp"

#include <utility>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage {
namespace {

// The container's record of a generation; the graph's own files lie beside it.
std::expected<void, std::string> write_completion(const std::filesystem::path& stage_dir) {
  // An array of single characters has no terminating zero, so sizeof gives exactly the three bytes
  // to write.
  static constexpr std::uint8_t kEmptyRecord[] = {'{', '}', '\n'};
  if (auto written = mapped::write_new_file(stage_dir / disk::kCompletionFileName, kEmptyRecord, sizeof kEmptyRecord);
      !written)
    return std::unexpected(written.error().message);
  return {};
}

// The topology is written first, so a failure there returns before the completion file exists.
std::expected<void, std::string> seed_empty(const std::filesystem::path& stage_dir) {
  if (auto written = disk::write_topology(disk::DiskTopology{}, stage_dir); !written)
    return std::unexpected(written.error().message);
  return write_completion(stage_dir);
}

}  // namespace

std::expected<std::shared_ptr<DiskGraph>, std::string> disk_graph_create_from(const GraphBackend& source,
                                                                             const std::filesystem::path& root,
                                                                             disk::ExistingRoot existing) {
  const MemoryGraph* memory = source.memory_graph();
  // Tested before the root is created, so a source of another kind leaves the directory untouched.
  if (memory == nullptr)
    return std::unexpected("Failed to create disk graph at '" + root.string() + "': the graph is not held in memory");
  auto created = disk::disk_graph_create(root, existing, seed_empty);
  if (!created) return std::unexpected(std::move(created.error()));
  auto graph = std::make_shared<DiskGraph>();
  graph->topology = std::move(created->topology);
  graph->write_state = std::move(created->write_state);
  graph->column_stores = memory->column_stores;

  const StableGraph& stable = memory->graph;
  std::vector<NodeIndex> vacant;
  for (std::size_t slot = 0; slot < stable.node_slot_count(); ++slot) {
    const auto node = static_cast<NodeIndex>(slot);
    const NodeRecord* record = stable.node(node);
    if (record == nullptr) vacant.push_back(node);
    // With slots 0 and 2 live and 1 vacant, the placeholder takes number 1 and the last node stays
    // 2, so the edge endpoints below need no translation.
    disk_graph_add_node(*graph, record != nullptr ? *record : NodeRecord{});
  }
  std::vector<EdgeIndex> removed;
  for (std::size_t slot = 0; slot < stable.edge_slot_count(); ++slot) {
    const auto edge = static_cast<EdgeIndex>(slot);
    if (const EdgeRecord* record = stable.edge(edge)) {
      disk_graph_add_edge(*graph, stable.edge_source(edge), stable.edge_target(edge), *record);
    } else {
      // A placeholder keeps the numbers of the edges after it; any node serves, as it is removed at once.
      disk_graph_add_edge(*graph, 0, 0, EdgeRecord{});
      removed.push_back(edge);
    }
  }
  // Edges go before nodes: the placeholder edges hang on node 0, which may itself be vacant, and
  // removing a node takes its edges with it.
  for (EdgeIndex edge : removed) disk_graph_remove_edge(*graph, edge);
  // Freed in ascending order, so the highest vacant slot is handed out first.
  for (NodeIndex node : vacant) disk_graph_remove_node(*graph, node);

  auto saved = disk_graph_save(*graph, write_completion);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return graph;
}

}  // namespace tessel::graph::storage
