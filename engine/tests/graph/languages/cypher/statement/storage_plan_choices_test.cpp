#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// Plan choices that follow what the storage offers rather than the statement: on a graph whose columns are
// memory-mapped a WITH that carries a COUNT subquery is kept, elsewhere its aliases are folded into the RETURN.
// Either plan gives the same rows.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct StorageChoiceCase {
  std::string label;
  std::string text;
  // Every operation of the EXPLAIN on the in-memory graph and on the mapped one.
  std::vector<std::string> memory;
  std::vector<std::string> mapped;
  std::vector<std::string> rows;
};

void PrintTo(const StorageChoiceCase& c, std::ostream* out) { *out << c.text; }

std::vector<std::string> operations_of(const DirGraph& graph, const std::string& text) {
  const auto explained = execute_read(graph, "EXPLAIN " + text, ExecuteOptions{});
  if (!explained) return {"error: " + explained.error().message()};
  std::vector<std::string> operations;
  for (const auto& row : explained->rows) operations.push_back(row.at(1).is_null() ? "Null" : row.at(1).as_string());
  return operations;
}

class StoragePlanChoice : public SharedCodeGraphTest<StorageChoiceCase> {};

TEST_P(StoragePlanChoice, FollowsTheStorageAndKeepsTheRows) {
  const StorageChoiceCase& c = GetParam();
  EXPECT_EQ(operations_of(*graph_, c.text), c.memory);
  EXPECT_EQ(operations_of(mapped_graph(), c.text), c.mapped);
  EXPECT_EQ(rows_of(*graph_, c.text, false), in_order(c.rows, false));
  EXPECT_EQ(rows_of(mapped_graph(), c.text, false), in_order(c.rows, false));
}

INSTANTIATE_TEST_SUITE_P(
    WithFolds, StoragePlanChoice,
    ::testing::Values(
        StorageChoiceCase{
            "CountSubqueryBehindWith",
            "MATCH (f:Function) WITH f, COUNT { (f)-[:CALLS]->() } AS calls RETURN f.name AS name, calls",
            {"Match :Function", "Return", "OptimizerPass fold_aliasing_with"},
            {"Match :Function", "With", "Return"},
            {"String(\"main\") | Int64(2)", "String(\"helper\") | Int64(1)", "String(\"util\") | Int64(0)",
             "String(\"lonely\") | Int64(0)", "String(\"recur\") | Int64(1)", "String(\"ping\") | Int64(1)",
             "String(\"pong\") | Int64(1)", "String(\"left\") | Int64(1)", "String(\"right\") | Int64(0)"}},
        // Without a subquery the storage makes no difference.
        StorageChoiceCase{"PropertyBehindWith", "MATCH (f:Function) WITH f.name AS name RETURN name",
                          {"Match :Function", "Return", "OptimizerPass fold_aliasing_with"},
                          {"Match :Function", "Return", "OptimizerPass fold_aliasing_with"},
                          {"String(\"main\")", "String(\"helper\")", "String(\"util\")", "String(\"lonely\")",
                           "String(\"recur\")", "String(\"ping\")", "String(\"pong\")", "String(\"left\")",
                           "String(\"right\")"}}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
