/*
 * Forwards the type question to the storage backend and passes an empty answer on unchanged.
 */
#include "graph/dir_graph/node_resolution.hpp"

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::dir_graph {

std::optional<storage::InternedKey> node_type_key(const storage::GraphBackend& backend, std::uint32_t node) {
  return storage::storage_node_type(backend, node);
}

}  // namespace tessel::graph::dir_graph
