#include "graph/dir_graph/node_resolution.hpp"

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::dir_graph {

std::optional<storage::InternedKey> node_type_key(const storage::GraphBackend& backend, std::uint32_t node) {
  const storage::NodeRecord* record = storage::storage_node_record(backend, node);
  if (record == nullptr) return std::nullopt;
  return record->node_type;
}

}  // namespace tessel::graph::dir_graph
