#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/result_rows_json.hpp"

namespace tessel::testing {

// Each row the statement gives on the graph in its JSON form, sorted, so that graphs storing the same data
// in another order compare equal; a refused statement gives its error as the one row.
inline std::vector<std::string> sorted_rows(graph::dir_graph::DirGraph& graph, const std::string& text) {
  auto result = graph::languages::cypher::write::execute_mut(graph, text,
                                                             graph::languages::cypher::statement::ExecuteOptions{});
  if (!result) return {"<error: " + result.error().message() + ">"};
  std::vector<std::string> out;
  for (const auto& row : result->rows) {
    graph::languages::cypher::statement::CypherResult one;
    one.rows.push_back(row);
    out.push_back(rows_json(one));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tessel::testing
