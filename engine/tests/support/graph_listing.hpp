#pragma once

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"

namespace tessel::testing {

// The rows of a read statement, one line per row with the cells' debug texts joined by " | "; a statement that
// fails throws with its text.
inline std::vector<std::string> statement_rows(const graph::dir_graph::DirGraph& graph, const std::string& text,
                                               const graph::languages::cypher::statement::ExecuteOptions& options = {}) {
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

// The rows of each statement in turn, each statement's rows under a "-- <statement>" line.
template <typename Statements>
std::vector<std::string> statements_rows(const graph::dir_graph::DirGraph& graph, const Statements& statements) {
  std::vector<std::string> rows;
  for (const auto& statement : statements) {
    rows.push_back(std::string("-- ") + statement);
    for (std::string& row : statement_rows(graph, statement)) rows.push_back(std::move(row));
  }
  return rows;
}

// Everything a graph holds, one section after another, each in a fixed order: nodes with their labels and
// properties, relationships with their ends and properties, the indexes and the constraints.
inline std::vector<std::string> whole_graph_listing(
    const graph::dir_graph::DirGraph& graph, const graph::languages::cypher::statement::ExecuteOptions& options = {}) {
  std::vector<std::string> listing;
  const auto section = [&](const char* name, const char* text, bool sort) {
    std::vector<std::string> rows = statement_rows(graph, text, options);
    if (sort) std::sort(rows.begin(), rows.end());
    listing.push_back(std::string("-- ") + name + " (" + std::to_string(rows.size()) + ")");
    listing.insert(listing.end(), rows.begin(), rows.end());
  };
  section("nodes", "MATCH (n) RETURN labels(n), n.id, n.title, properties(n)", true);
  section("relationships", "MATCH (a)-[r]->(b) RETURN a.id, type(r), properties(r), b.id", true);
  section("indexes", "SHOW INDEXES", false);
  section("constraints", "SHOW CONSTRAINTS", false);
  return listing;
}

// The whole listing, then the rows of each lookup under its "-- <statement>" line: lookups that go through
// declared indexes show what the indexes answer, which the listing's own scans never ask them.
template <typename Statements>
std::vector<std::string> whole_graph_listing_and_lookups(const graph::dir_graph::DirGraph& graph,
                                                         const Statements& lookups) {
  std::vector<std::string> rows = whole_graph_listing(graph);
  std::vector<std::string> looked_up = statements_rows(graph, lookups);
  rows.insert(rows.end(), std::make_move_iterator(looked_up.begin()), std::make_move_iterator(looked_up.end()));
  return rows;
}

}  // namespace tessel::testing
