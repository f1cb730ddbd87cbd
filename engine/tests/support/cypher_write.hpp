#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "graph/languages/cypher/write/write_statement.hpp"

namespace tessel::testing {

// Runs a writing statement on the graph; a statement the engine refuses throws with the engine's text, so a
// fixture that cannot be built stops the test that needs it.
inline void run_write(graph::dir_graph::DirGraph& graph, const std::string& text) {
  const auto done =
      graph::languages::cypher::write::execute_mut(graph, text, graph::languages::cypher::statement::ExecuteOptions{});
  if (!done) throw std::runtime_error(done.error().message());
}

// Runs the statements in order, as `run_write` runs one.
inline void run_writes(graph::dir_graph::DirGraph& graph, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) run_write(graph, text);
}

}  // namespace tessel::testing
