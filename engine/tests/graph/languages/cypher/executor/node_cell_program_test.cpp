#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "executor_test_support.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/shared_graphs.hpp"

// An expression compiled against the stored cells of the node its variable binds answers as the general
// evaluator does, row by row: over nodes of two types whose columns differ (ids and titles kept under their
// own field names, a number column holding texts too, a property only some nodes have) and over nodes made by
// CREATE that keep their properties in their records, visited with the types alternating.
namespace tessel::graph::languages::cypher::executor {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using statement::testing::frame_of;

dir_graph::SharedGraph two_type_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const auto add = [&](const std::string& type, std::vector<std::vector<Value>> rows) {
    auto added = mutation::add_nodes_batch(graph, frame_of({"key", "caption", "x", "name"}, std::move(rows)), type,
                                           "key", "caption", std::nullopt);
    if (!added) throw std::runtime_error(added.error());
  };
  add("Function", {{Value::string("f1"), Value::string("one"), Value::int64(7), Value::string("alpha")},
                   {Value::string("f2"), Value::null(), Value::int64(-4), Value::null()},
                   {Value::string("f3"), Value::string("three"), Value::string("9"), Value::string("gamma")}});
  add("Class", {{Value::string("c1"), Value::string("Widget"), Value::float64(2.5), Value::null()},
                {Value::string("c2"), Value::string("Gadget"), Value::null(), Value::string("delta")}});
  auto created = write::execute_mut(graph, "CREATE (:Function {id: 'm1', x: 5, name: 'made'}), (:Class {id: 'c9', x: 'text'})",
                                    statement::ExecuteOptions{});
  if (!created) throw std::runtime_error(created.error().message());
  return graph_handle;
}

// Every node of the graph, the two types interleaved, so that each read meets another type than the last.
std::vector<NodeIndex> alternating_nodes(const DirGraph& graph) {
  std::vector<NodeIndex> functions;
  std::vector<NodeIndex> classes;
  for (const char* id : {"f1", "f2", "f3", "m1"}) functions.push_back(statement::testing::node_of(graph, "Function", id));
  for (const char* id : {"c1", "c2", "c9"}) classes.push_back(statement::testing::node_of(graph, "Class", id));
  std::vector<NodeIndex> nodes;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    nodes.push_back(functions[i]);
    if (i < classes.size()) nodes.push_back(classes[i]);
  }
  return nodes;
}

// The general evaluator's answer for `expression` over `row`, shown with its kind.
std::string general(const CypherExecutor& ex, const Expression& expression, const ResultRow& row) {
  return testing::shown(expression::evaluate_expression(ex, expression, row));
}

// One expression of the table over the two-type graph, with its program compiled (after the executor is
// pointed at the graph: members are made in the order written).
class NodeCellProgramAnswers : public ::testing::TestWithParam<const char*> {
 protected:
  static CypherExecutor over(const DirGraph& graph) {
    CypherExecutor ex;
    ex.graph = &graph;
    return ex;
  }

  const dir_graph::SharedGraph graph_handle = two_type_graph();
  const DirGraph& graph = *graph_handle;
  CypherExecutor ex = over(graph);
  const Expression expression = testing::expr_of(GetParam());
  expression::NodeCellProgram program{ex, expression};
};

TEST_P(NodeCellProgramAnswers, AsTheGeneralEvaluatorOverEachBoundNode) {
  for (const NodeIndex node : alternating_nodes(graph)) {
    ResultRow row;
    row.bind_node("n", node);
    row.bind_value("k", Value::int64(3));
    EXPECT_EQ(testing::shown(program.evaluate(row)), general(ex, expression, row)) << "node " << node;
  }
}

TEST_P(NodeCellProgramAnswers, AsTheGeneralEvaluatorOverRowsThatBindNoNode) {
  ResultRow as_value;
  as_value.bind_value("n", Value::map(datatypes::PropMap::from_entries({{"x", Value::int64(40)}})));
  as_value.bind_value("k", Value::int64(3));
  // A name bound as a node and as a value reads as the node.
  ResultRow as_both = as_value;
  as_both.bind_node("n", statement::testing::node_of(graph, "Class", "c1"));
  for (const ResultRow* row : {&as_value, &as_both})
    EXPECT_EQ(testing::shown(program.evaluate(*row)), general(ex, expression, *row));
}

TEST_P(NodeCellProgramAnswers, ForANodeAloneAsOverARowBindingOnlyAPropertyAccessNode) {
  for (const NodeIndex node : alternating_nodes(graph)) {
    // Only a property access binds its variable; any other expression is read over an empty row.
    ResultRow row;
    if (const auto* access = expression.as<expr::PropertyAccess>()) row.bind_node(access->variable, node);
    const auto expected = expression::evaluate_expression(ex, expression, row);
    EXPECT_EQ(datatypes::value_debug(program.value_for_node(node)),
              expected ? datatypes::value_debug(*expected) : "Null") << "node " << node;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, NodeCellProgramAnswers,
    ::testing::Values("n.x", "n.key", "n.caption", "n.id", "n.title", "n.name", "n.type", "n.missing", "n.x % 3",
                      "n.x + k", "-n.x", "n.name + '!'", "size(n.name) + n.x", "coalesce(n.name, n.caption)"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      return "e" + std::to_string(info.index) + "_" + testing::case_name(info.param);
    });

// With the engine's functions: a call compiles to its body, found once by its name in any case, and answers
// row after row as the call by name does, over rows binding the variable to a node or to a relationship, and
// to neither. A call holding an aggregate reads the aggregate's value back from the row, and an unknown name
// is reported, both as the general evaluator does.
class NodeCellProgramCalls : public ::testing::TestWithParam<const char*> {};

TEST_P(NodeCellProgramCalls, AsTheGeneralEvaluatorOverEachRow) {
  const dir_graph::SharedGraph graph_handle = two_type_graph();
  DirGraph& graph = *graph_handle;
  auto linked = write::execute_mut(graph, "MATCH (a:Function {id: 'f1'}), (b:Class {id: 'c1'}) CREATE (a)-[:USES]->(b)",
                                   statement::ExecuteOptions{});
  ASSERT_TRUE(linked) << linked.error().message();
  const NodeIndex from = statement::testing::node_of(graph, "Function", "f1");
  const NodeIndex to = statement::testing::node_of(graph, "Class", "c1");
  const auto ends = storage::storage_edge_endpoints(graph_backend(graph), 0);
  ASSERT_TRUE(ends && ends->first == from && ends->second == to) << "the one relationship was meant to be edge 0";
  CypherExecutor ex;
  ex.graph = &graph;
  ex.functions = &scalar_functions::engine_scalar_functions();
  const Expression expression = testing::expr_of(GetParam());
  expression::NodeCellProgram program(ex, expression);

  std::vector<ResultRow> rows;
  for (const NodeIndex node : alternating_nodes(graph)) {
    ResultRow row;
    row.bind_node("n", node);
    rows.push_back(std::move(row));
  }
  ResultRow over_edge;
  over_edge.bind_edge("r", EdgeBinding{std::nullopt, from, to, 0});
  rows.push_back(over_edge);
  ResultRow as_value;
  as_value.bind_value("n", Value::map(datatypes::PropMap::from_entries({{"x", Value::int64(40)}})));
  as_value.bind_value("r", Value::string("not a relationship"));
  rows.push_back(as_value);
  rows.emplace_back();
  for (ResultRow& row : rows) row.bind_value("size(collect(n.x))", Value::int64(11));
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(testing::shown(program.evaluate(rows[i])), general(ex, expression, rows[i])) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, NodeCellProgramCalls,
    ::testing::Values("type(r)", "TYPE(r)", "type(r) + '!'", "toUpper(n.name)", "TOUPPER(n.x)", "toupper(n.x)",
                      "HEAD(n.name, n.x)", "size(n.name) + n.x", "coalesce(n.name, n.caption)", "-size(n.caption)",
                      "nosuch(n.x)",
                      "size(collect(n.x))"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      return "e" + std::to_string(info.index) + "_" + testing::case_name(info.param);
    });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
