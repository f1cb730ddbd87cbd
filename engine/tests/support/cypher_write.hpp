#pragma once

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The bodies live in the test-support library, so that a test including this header does not include the
// statement drivers and is not rebuilt when they change.
namespace tessel::testing {

// Runs a writing statement on the graph; a statement the engine refuses throws with the engine's text, so a
// fixture that cannot be built stops the test that needs it.
void run_write(graph::dir_graph::DirGraph& graph, const std::string& text);

// Runs the statements in order, as `run_write` runs one.
void run_writes(graph::dir_graph::DirGraph& graph, const std::vector<std::string>& texts);

}  // namespace tessel::testing
