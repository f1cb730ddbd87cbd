#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// Runs CALL statements on small graphs and shows what they answer.
namespace tessel::graph::languages::cypher::procedures::testing {

using datatypes::Value;
using dir_graph::DirGraph;
using statement::testing::add_edge;
using statement::testing::frame_of;
using statement::testing::I;
using statement::testing::node_of;
using statement::testing::S;

// The rows shown as in the statement tests, or "error: <message>" as the only line when the statement failed.
inline std::vector<std::string> answer(const DirGraph& graph, std::string_view text,
                                       const statement::ExecuteOptions& options = {}) {
  const auto result = statement::execute_read(graph, text, options);
  if (!result) return {"error: " + result.error().message()};
  return statement::testing::shown_rows(*result);
}

// The display of a failed statement wraps the procedure's own text.
inline std::string execution_error(std::string_view text) { return "error: Cypher execution error: " + std::string(text); }

inline void add_nodes(DirGraph& graph, std::string_view type, std::vector<std::string> columns,
                      std::vector<std::vector<Value>> rows, dir_graph::DuplicateIdCollector* duplicate_ids = nullptr) {
  auto added = mutation::add_nodes_batch(graph, frame_of(std::move(columns), std::move(rows)), type, "id", "name",
                                         std::nullopt, duplicate_ids);
  if (!added) throw std::runtime_error(added.error());
}

inline Value texts(std::vector<std::string> items) {
  Value::List list;
  for (std::string& item : items) list.push_back(Value::string(std::move(item)));
  return Value::list(std::move(list));
}

// A table of statements run against one graph, made once for the whole suite by `make`.
template <typename Case, dir_graph::SharedGraph (*make)()>
class SharedGraphTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { graph_ = make(); }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static dir_graph::SharedGraph graph_;
};

}  // namespace tessel::graph::languages::cypher::procedures::testing
