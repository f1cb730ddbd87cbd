/*
 * Runs collect_node_ids_by_id_values over a fixed graph of four nodes and checks which nodes come
 * back. Each case gives a type and a list of ids, and names the expected nodes by their position
 * in the fixture, so the table needs no node indices. Both sides are sorted before the comparison,
 * which leaves the order of the result open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph_builder.hpp"

// The nodes a list of id values names under one node type, as the planner counts them for `id IN [...]`.
namespace tessel::graph::dir_graph {
namespace {
namespace collect_ids_cases {

using datatypes::Value;
using testing::add_node;

struct CollectCase {
  const char* name;
  const char* type;
  std::vector<Value> ids;
  // Positions of the expected nodes among the fixture's nodes.
  std::vector<std::size_t> nodes;
};
void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

class CollectNodeIds : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectNodeIds, EachNamedNodeOnce) {
  const CollectCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  // Two types share the id "a"; Fn holds the integer 7.
  const std::vector<NodeIndex> made = {
      add_node(graph, "Fn", Value::string("a"), Value::string("A")),
      add_node(graph, "Fn", Value::string("b"), Value::string("B")),
      add_node(graph, "Fn", Value::int64(7), Value::string("Seven")),
      add_node(graph, "Class", Value::string("a"), Value::string("A class")),
  };
  std::vector<NodeIndex> want;
  // Turns positions into node indices: {0, 1} stands for the Fn nodes with the ids "a" and "b".
  for (const std::size_t at : c.nodes) want.push_back(made[at]);
  const auto got = collect_node_ids_by_id_values(graph, c.type, c.ids, nullptr);
  // Sorting keeps repeated entries, and the sizes must match too, so a node listed twice would
  // fail the comparison.
  std::vector<NodeIndex> sorted(got.begin(), got.end());
  std::sort(sorted.begin(), sorted.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sorted, want);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, CollectNodeIds,
    ::testing::Values(
        CollectCase{"no_ids", "Fn", {}, {}},
        CollectCase{"two_ids", "Fn", {Value::string("a"), Value::string("b")}, {0, 1}},
        CollectCase{"the_same_node_twice", "Fn", {Value::string("b"), Value::string("b")}, {1}},
        CollectCase{"an_id_no_node_holds", "Fn", {Value::string("zz"), Value::string("a")}, {0}},
        CollectCase{"only_the_asked_type", "Class", {Value::string("a"), Value::string("b")}, {3}},
        CollectCase{"an_integral_float_finds_the_integer", "Fn", {Value::float64(7.0)}, {2}},
        CollectCase{"a_float_and_its_integer_name_one_node", "Fn", {Value::float64(7.0), Value::int64(7)}, {2}},
        CollectCase{"null_names_nothing", "Fn", {Value::null()}, {}},
        CollectCase{"a_type_the_graph_lacks", "Missing", {Value::string("a")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace collect_ids_cases
}  // namespace
}  // namespace tessel::graph::dir_graph
