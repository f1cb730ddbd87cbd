#include "graph/dir_graph/storage_conversion.hpp"

namespace tessel::graph::dir_graph {

std::expected<void, std::string> convert_storage_mode(DirGraph& graph, storage::StorageMode mode) {
  const storage::StorageMode before = storage::backend_storage_mode(graph.store.backend);
  if (auto converted = storage::storage_convert_mode(graph.store.backend, mode); !converted) return converted;
  if (storage::backend_storage_mode(graph.store.backend) != before) graph.raise_generation();
  return {};
}

}  // namespace tessel::graph::dir_graph
