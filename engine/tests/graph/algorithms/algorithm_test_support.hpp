#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// Small graphs made by CREATE statements, and the rows an algorithm procedure answers on them.
namespace tessel::graph::algorithms::testing {

using dir_graph::DirGraph;

// Cells of an answer row as the rows print them.
inline std::string S(std::string_view text) { return "String(\"" + std::string(text) + "\")"; }
inline std::string I(std::int64_t v) { return "Int64(" + std::to_string(v) + ")"; }

inline DirGraph graph_of(std::string_view create) {
  DirGraph graph = DirGraph::new_empty();
  if (create.empty()) return graph;
  const auto made = languages::cypher::write::execute_mut(graph, create, {});
  if (!made) throw std::runtime_error(made.error().message());
  return graph;
}

// The rows of a statement, one line per row with cells as "Kind(payload)" joined by " | ", and the warnings it
// answered; a failed statement gives the one line "error: <message>" and no warnings.
struct Answer {
  std::vector<std::string> rows;
  std::vector<std::string> warnings;
};

inline Answer answer_with_warnings(const DirGraph& graph, std::string_view text,
                                   const languages::cypher::statement::ExecuteOptions& options = {}) {
  const auto result = languages::cypher::statement::execute_read(graph, text, options);
  if (!result) return {{"error: " + result.error().message()}, {}};
  Answer out{{}, result->warnings};
  for (const auto& row : result->rows) {
    std::string line;
    for (const datatypes::Value& cell : row) line += (line.empty() ? "" : " | ") + datatypes::value_debug(cell);
    out.rows.push_back(std::move(line));
  }
  return out;
}

inline std::vector<std::string> answer(const DirGraph& graph, std::string_view text,
                                       const languages::cypher::statement::ExecuteOptions& options = {}) {
  return answer_with_warnings(graph, text, options).rows;
}

inline std::string execution_error(std::string_view text) {
  return "error: Cypher execution error: " + std::string(text);
}

}  // namespace tessel::graph::algorithms::testing
