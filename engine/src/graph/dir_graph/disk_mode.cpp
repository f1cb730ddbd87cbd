#include "graph/dir_graph/disk_mode.hpp"

#include <memory>
#include <utility>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_build.hpp"

namespace tessel::graph::dir_graph {

std::expected<DirGraph, std::string> disk_mode_copy(const DirGraph& graph, const std::filesystem::path& root,
                                                    storage::disk::ExistingRoot existing) {
  auto disk = storage::disk_graph_create_from(graph_backend(graph), root, existing);
  if (!disk) return std::unexpected(std::move(disk.error()));
  DirGraph copy(graph);
  *DirGraphBuilder::store(copy).backend = storage::GraphBackend(std::move(*disk));
  // What the caches hold was read from the other storage.
  invalidate_edge_caches(copy);
  // A disk root keeps no BM25 text index: none is saved into its directory and none can be built on it.
  // The copy leaves them behind, so that it answers as the root it saves will answer once opened again.
  set_graph_text_indexes(copy, nullptr);
  return copy;
}

std::expected<SharedGraph, std::string> new_empty_disk_mode_graph(const std::filesystem::path& root,
                                                                  storage::disk::ExistingRoot existing) {
  auto copy = disk_mode_copy(DirGraph::new_empty(), root, existing);
  if (!copy) return std::unexpected(std::move(copy.error()));
  return std::make_shared<DirGraph>(std::move(*copy));
}

}  // namespace tessel::graph::dir_graph
