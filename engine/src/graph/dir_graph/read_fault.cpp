/*
 * Turns a fault found in the graph's mapped files into the engine's file error, moving the message
 * across; an intact backend gives an empty success.
 */
#include "graph/dir_graph/read_fault.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/mapped_files_check.hpp"

namespace tessel::graph::dir_graph {

std::expected<void, error::EngineError> check_graph_reads(const DirGraph& graph) {
  if (auto intact = storage::check_mapped_files_intact(graph_backend(graph)); !intact)
    return std::unexpected(error::EngineError(error::variant::FileIo{std::move(intact.error())}));
  return {};
}

}  // namespace tessel::graph::dir_graph
