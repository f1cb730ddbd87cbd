/*
 * Tests the revision tables from both directions. The parameter cases compare shape_hash for pairs
 * of type and property lists, while the table tests build small graphs with graph_of, pass them to
 * record_revision_entities under labels such as r1, and look up the node and edge entries that
 * result. The last test fills the tables by hand, runs stamp_revisions and reads the properties
 * back from the graph. Table keys hold ids in quoted form, so the id a is looked up with its
 * quotation marks included.
 */
#include "rev/revision_tables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::rev {
namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using Properties = std::vector<std::pair<std::string, Value>>;

// Visibility is the same in each result, so two shapes built here can differ only in signature and
// line numbers.
Properties function_shape(std::string signature, std::int64_t first, std::int64_t last) {
  return {{"signature", Value::string(std::move(signature))},
          {"visibility", Value::string("public")},
          {"line_number", Value::int64(first)},
          {"end_line", Value::int64(last)}};
}

// Signature and span are fixed, so two results differ in nothing but the docstring.
Properties with_docstring(std::string text) {
  Properties properties = function_shape("def f()", 1, 4);
  properties.emplace_back("docstring", Value::string(std::move(text)));
  return properties;
}

// Two typed property lists and whether their hashes must agree. Comparing hash with hash keeps the
// cases free of literal hash values.
struct ShapeCase {
  std::string name;
  std::string type_a;
  Properties a;
  std::string type_b;
  Properties b;
  bool equal;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeHash : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeHash, TellsShapesApart) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(shape_hash(c.type_a, c.a) == shape_hash(c.type_b, c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeHash,
    ::testing::Values(
        ShapeCase{"moved without change", "Function", function_shape("def f(x)", 3, 5), "Function",
                  function_shape("def f(x)", 30, 32), true},
        ShapeCase{"grown by a line", "Function", function_shape("def f(x)", 3, 5), "Function",
                  function_shape("def f(x)", 3, 6), false},
        ShapeCase{"signature changed", "Function", function_shape("def f(x)", 3, 5), "Function",
                  function_shape("def f(x, y)", 3, 5), false},
        ShapeCase{"docstring reworded", "Function", with_docstring("a"), "Function", with_docstring("b"), true},
        ShapeCase{"constant value changed", "Constant", {{"value_preview", Value::string("3")}}, "Constant",
                  {{"value_preview", Value::string("4")}}, false},
        ShapeCase{"empty text is not a missing property", "Constant", {{"value_preview", Value::string("")}},
                  "Constant", {}, false},
        ShapeCase{"no span without both lines", "Class", {{"line_number", Value::int64(1)}}, "Class", {}, true},
        ShapeCase{"type without a shape list", "File", {{"loc", Value::int64(1)}}, "Module",
                  {{"loc", Value::int64(9)}}, true},
        ShapeCase{"type names match case and all", "function", function_shape("a", 1, 2), "Function",
                  function_shape("a", 1, 2), false}),
    tessel::test_support::CaseName{});

// Zero stands for a type without a shape list, so a Function must not hash to zero even when it
// has no properties at all.
TEST(ShapeHash, TypesOutsideTheTableHashToZero) {
  EXPECT_EQ(shape_hash("File", {{"signature", Value::string("x")}}), 0);
  EXPECT_NE(shape_hash("Function", {}), 0);
}

// A graph of nodes (type, id, properties) and edges (type, source position, target position).
struct Fixture {
  // The same type and id may appear more than once; the repeated-identity test depends on that.
  std::vector<std::tuple<std::string, std::string, Properties>> nodes;
  // The two numbers are positions in nodes. They are used as plain indices without a range check,
  // so both must be below nodes.size().
  std::vector<std::tuple<std::string, std::size_t, std::size_t>> edges;
};

// Nodes go in first because edges name their ends by position, and indices translates those
// positions into the node indices of the graph.
DirGraph graph_of(const Fixture& fixture) {
  DirGraph graph = DirGraph::new_empty();
  std::vector<tessel::graph::storage::NodeIndex> indices;
  for (const auto& [type, id, properties] : fixture.nodes) {
    PropMap map = PropMap::from_entries(PropMap::Entries(properties.begin(), properties.end()));
    indices.push_back(
        tessel::graph::dir_graph::graph_add_node(graph, Value::string(id), Value::string(id), type, std::move(map)));
  }
  for (const auto& [type, source, target] : fixture.edges) {
    tessel::graph::storage::EdgeRecord record;
    // The record holds the interned key of the type name, not its text, so the name has to be
    // interned in this same graph.
    record.connection_type = graph_intern(graph, type);
    tessel::graph::storage::storage_add_edge(graph_backend_for_write(graph), indices[source], indices[target], record);
  }
  return graph;
}

// Both nodes are Function m.f and differ only in span, 1 against 8 lines. Feeding them in both
// orders shows that one revision adds a single hash that does not depend on insertion order.
TEST(RecordRevisionEntities, RepeatedIdentitiesTakeOnePositionWhateverTheirOrder) {
  const Properties small = function_shape("def f()", 1, 2);
  const Properties large = function_shape("def f()", 1, 9);
  RevisionTables forward;
  RevisionTables backward;
  record_revision_entities(graph_of({{{"Function", "m.f", small}, {"Function", "m.f", large}}, {}}), "r1", forward);
  record_revision_entities(graph_of({{{"Function", "m.f", large}, {"Function", "m.f", small}}, {}}), "r1", backward);
  // at() throws when the key is missing, where operator[] would quietly create an empty entry.
  const NodeRevisions& entry = forward.nodes.at({"Function", "\"m.f\""});
  EXPECT_EQ(entry.revisions, std::vector<std::string>{"r1"});
  ASSERT_EQ(entry.shape_hashes.size(), 1u);
  EXPECT_EQ(entry.shape_hashes, backward.nodes.at({"Function", "\"m.f\""}).shape_hashes);
  // Equal hashes in both orders could also come from keeping just the small node, and this rules
  // that out.
  EXPECT_NE(entry.shape_hashes[0], shape_hash("Function", small));
}

TEST(RecordRevisionEntities, EdgesCountOncePerRevisionAndIgnoreEndpointTypes) {
  // Three calls between one pair, and two USES edges whose endpoints share id texts but not node types.
  const Fixture fixture{{{"Function", "a", {}}, {"Function", "b", {}}, {"Class", "a", {}}, {"Struct", "b", {}}},
                        {{"CALLS", 0, 1}, {"CALLS", 0, 1}, {"CALLS", 0, 1}, {"USES", 0, 1}, {"USES", 2, 3}}};
  RevisionTables tables;
  record_revision_entities(graph_of(fixture), "r1", tables);
  // r2 has the two functions but no edges and no Class or Struct node, so it may appear only in
  // the lists of the functions.
  record_revision_entities(graph_of({{{"Function", "a", {}}, {"Function", "b", {}}}, {}}), "r2", tables);
  record_revision_entities(graph_of(fixture), "r3", tables);
  const std::vector<std::string> first_and_third{"r1", "r3"};
  EXPECT_EQ(tables.edges.at({"CALLS", "\"a\"", "\"b\""}), first_and_third);
  EXPECT_EQ(tables.edges.at({"USES", "\"a\"", "\"b\""}), first_and_third);
  // Edge keys leave out the endpoint types: USES from Function a to Function b and from Class a to
  // Struct b share one key, which leaves one CALLS and one USES entry.
  EXPECT_EQ(tables.edges.size(), 2u);
  EXPECT_EQ(tables.nodes.at({"Function", "\"a\""}).revisions, (std::vector<std::string>{"r1", "r2", "r3"}));
  // Node keys do include the type, so Class a has its own list, without r2.
  EXPECT_EQ(tables.nodes.at({"Class", "\"a\""}).revisions, first_and_third);
}

TEST(StampRevisions, WritesListsOnKnownEntitiesOnly) {
  // Node 0 and the edge from 0 to 1 get table entries below; node 1 and the reverse edge get none,
  // which also shows that direction is part of an edge key.
  DirGraph graph = graph_of({{{"Function", "a", function_shape("def a()", 1, 2)}, {"Function", "new", {}}},
                             {{"CALLS", 0, 1}, {"CALLS", 1, 0}}});
  RevisionTables tables;
  // The two lists run in parallel, one hash per revision. The negative hash checks that the sign
  // survives stamping.
  tables.nodes[{"Function", "\"a\""}] = NodeRevisions{{"r1", "r2"}, {7, -8}};
  tables.edges[{"CALLS", "\"a\"", "\"new\""}] = {"r2"};
  stamp_revisions(graph, tables);

  const auto revs = graph_intern(graph, "revs");
  const auto fp = graph_intern(graph, "rev_fp");
  // The literals 0 and 1 passed to this lambda match fixture positions because graph_of starts
  // from an empty graph.
  auto node_value = [&](tessel::graph::storage::NodeIndex node, auto key) {
    return tessel::graph::dir_graph::graph_node_property(graph, node, key);
  };
  const auto stamped_revs = node_value(0, revs);
  ASSERT_TRUE(stamped_revs.has_value());
  EXPECT_EQ(*stamped_revs, Value::list({Value::string("r1"), Value::string("r2")}));
  // An empty optional compares unequal to a value, so a missing property fails here without a
  // separate check.
  EXPECT_EQ(node_value(0, fp), Value::list({Value::int64(7), Value::int64(-8)}));
  EXPECT_FALSE(node_value(1, revs).has_value());
  EXPECT_FALSE(node_value(1, fp).has_value());

  // One slot per edge, left empty when revs is absent, so that an unstamped edge differs from one
  // stamped with an empty list.
  std::vector<std::optional<Value>> edge_revs;
  auto edges = tessel::graph::dir_graph::graph_edge_references(graph);
  while (const auto edge = edges.next()) {
    std::optional<Value> found;
    for (const auto& [key, value] : edge->record->properties) {
      if (key == revs) found = value;
    }
    edge_revs.push_back(found);
  }
  // Checked with ASSERT because the next lines index the vector. Slot 0 is the first edge of the
  // fixture and slot 1 the reverse one.
  ASSERT_EQ(edge_revs.size(), 2u);
  EXPECT_EQ(edge_revs[0], Value::list({Value::string("r2")}));
  EXPECT_FALSE(edge_revs[1].has_value());
}

}  // namespace
}  // namespace vantrel::ingest::rev
