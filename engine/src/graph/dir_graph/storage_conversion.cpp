/*
 * Converts the graph's backend to another storage mode and hands a refusal back to the caller
 * unchanged, before the generation is touched.
 */
#include "graph/dir_graph/storage_conversion.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"

namespace tessel::graph::dir_graph {

std::expected<void, std::string> convert_storage_mode(DirGraph& graph, storage::StorageMode mode) {
  const storage::StorageMode before = storage::backend_storage_mode(graph_backend(graph));
  if (auto converted = storage::storage_convert_mode(graph_backend_for_write(graph), mode); !converted) return converted;
  // Compares the mode read back with the one taken before converting, so a request for the form
  // already in use keeps the generation and the plans chosen under it.
  if (storage::backend_storage_mode(graph_backend(graph)) != before) dir_graph::raise_graph_generation(graph);
  return {};
}

}  // namespace tessel::graph::dir_graph
