#pragma once

#include <expected>
#include <string>

#include "build/build_command.hpp"

namespace vantrel::cli {

// The working-tree build behind `vantrel build` and the Python `build`: the source tree's code graph, or
// the build's error text.
std::expected<tessel::graph::dir_graph::SharedGraph, std::string> build_working_tree(const TreeBuildRequest& request);

}  // namespace vantrel::cli
