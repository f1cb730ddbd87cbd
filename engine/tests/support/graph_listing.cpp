/*
 * Runs read statements against a graph and turns their rows into text lines that tests can
 * compare. `whole_graph_listing` passes four fixed statements through `statement_rows` under the
 * same options and strings the results into one list, so a failure in any of them throws and no
 * partial listing comes back.
 */
#include "support/graph_listing.hpp"

#include <algorithm>
#include <stdexcept>

#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/statement/execute.hpp"

namespace tessel::testing {

std::vector<std::string> statement_rows(const graph::dir_graph::DirGraph& graph, const std::string& text,
                                        const graph::languages::cypher::statement::ExecuteOptions& options) {
  auto result = graph::languages::cypher::statement::execute_read(graph, text, options);
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
  std::vector<std::string> lines;
  lines.reserve(result->rows.size());
  for (const auto& row : result->rows) {
    std::string line;
    for (const auto& cell : row) line += (line.empty() ? "" : " | ") + datatypes::value_debug(cell);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> whole_graph_listing(
    const graph::dir_graph::DirGraph& graph, const graph::languages::cypher::statement::ExecuteOptions& options) {
  std::vector<std::string> listing;
  const auto section = [&](const char* name, const char* text, bool sort) {
    std::vector<std::string> rows = statement_rows(graph, text, options);
    // The MATCH statements have no ORDER BY, so their rows are sorted here, as text rather than by
    // id value.
    if (sort) std::sort(rows.begin(), rows.end());
    // A section without rows still gets its header, such as `-- indexes (0)`.
    listing.push_back(std::string("-- ") + name + " (" + std::to_string(rows.size()) + ")");
    listing.insert(listing.end(), rows.begin(), rows.end());
  };
  section("nodes", "MATCH (n) RETURN labels(n), n.id, n.title, properties(n)", true);
  section("relationships", "MATCH (a)-[r]->(b) RETURN a.id, type(r), properties(r), b.id", true);
  section("indexes", "SHOW INDEXES", false);
  section("constraints", "SHOW CONSTRAINTS", false);
  return listing;
}

}  // namespace tessel::testing
