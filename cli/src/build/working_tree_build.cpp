/*
 * Answers each request with the same error text, so callers never receive a graph.
 */
#include "build/working_tree_build.hpp"

namespace vantrel::cli {

std::expected<tessel::graph::dir_graph::SharedGraph, std::string> build_working_tree(const TreeBuildRequest&) {
  return std::unexpected(std::string("cannot build: this build has no code-graph loader yet"));
}

}  // namespace vantrel::cli
