/*
 * Runs the code tree build with the fields of one request and hands back just the graph from its
 * result, or the build's error text unchanged when it fails.
 */
#include "builder/working_tree_build.hpp"

#include "builder/code_graph_build.hpp"

namespace vantrel::ingest {

std::expected<tessel::graph::engine::Graph, std::string> build_working_tree(const TreeBuildRequest& request) {
  auto built = build_code_tree(request.source, request.verbose, request.include_tests,
                               request.max_loc_per_file, request.include_docs, request.read_observer, request.cancel,
                               request.release_records);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->graph);
}

}  // namespace vantrel::ingest
