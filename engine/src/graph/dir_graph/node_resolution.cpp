#include "graph/dir_graph/node_resolution.hpp"

namespace tessel::graph::dir_graph {

std::optional<storage::InternedKey> node_type_key(const storage::GraphBackend& backend, std::uint32_t node) {
  const storage::NodeRecord* record = storage::memory_graph_or_fault(backend).graph.node(node);
  if (record == nullptr) return std::nullopt;
  return record->node_type;
}

}  // namespace tessel::graph::dir_graph
