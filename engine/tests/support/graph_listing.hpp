#pragma once

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/statement/execute_options.hpp"

// The statement-running bodies live in the test-support library, so that a test including this header does not
// include the statement drivers and is not rebuilt when they change.
namespace tessel::testing {

// The rows of a read statement, one line per row with the cells' debug texts joined by " | "; a statement that
// fails throws with its text.
std::vector<std::string> statement_rows(const graph::dir_graph::DirGraph& graph, const std::string& text,
                                        const graph::languages::cypher::statement::ExecuteOptions& options = {});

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
std::vector<std::string> whole_graph_listing(
    const graph::dir_graph::DirGraph& graph, const graph::languages::cypher::statement::ExecuteOptions& options = {});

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
