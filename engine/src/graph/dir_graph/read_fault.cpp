#include "graph/dir_graph/read_fault.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/mapped_files_check.hpp"

namespace tessel::graph::dir_graph {

std::expected<void, error::EngineError> check_graph_reads(const DirGraph& graph) {
  if (auto intact = storage::check_mapped_files_intact(graph.backend()); !intact)
    return std::unexpected(error::EngineError(error::variant::FileIo{std::move(intact.error())}));
  return {};
}

}  // namespace tessel::graph::dir_graph
