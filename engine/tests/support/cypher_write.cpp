/*
 * Executes writing statements with default options and turns an error result into an exception.
 */
#include "support/cypher_write.hpp"

#include <stdexcept>

#include "graph/languages/cypher/write/write_statement.hpp"

namespace tessel::testing {

void run_write(graph::dir_graph::DirGraph& graph, const std::string& text) {
  const auto done =
      graph::languages::cypher::write::execute_mut(graph, text, graph::languages::cypher::statement::ExecuteOptions{});
  if (!done) throw std::runtime_error(done.error().message());
}

void run_writes(graph::dir_graph::DirGraph& graph, const std::vector<std::string>& texts) {
  // A refusal ends the loop: earlier statements have already run, later ones do not.
  for (const std::string& text : texts) run_write(graph, text);
}

}  // namespace tessel::testing
