/*
 * Checks how recorded type metadata is turned into the rows of the schema procedures, and how
 * refresh_stats() renews cached edge counts. typed_graph installs the metadata directly, so the
 * reported property names and types come from it and not from values on the nodes, which carry
 * just an id and a name. Each test builds its own graph, so the edge added by the refresh test
 * does not disturb the others. Expected rows are sorted by type and then by property, whatever the
 * order of insertion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_test_support.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "support/type_tables.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

// Spells a list of strings in debug form, quoting each item through S. An empty vector gives
// "List([])".
std::string L(std::vector<std::string> items) {
  std::string out = "List([";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + S(items[i]);
  return out + "])";
}

// Two node types whose recorded property types are set outright, so that every reported name is known:
// Shape (2 nodes): area Float64, sides Int64, label mixed, ghost Null.   Blank (1 node): only Null-typed.
// ROUTE: recorded from Shape and Blank to Shape with `km` Float64 and `via` unrecorded; EMPTY: no metadata.
::tessel::graph::dir_graph::SharedGraph typed_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  DirGraph& graph = *held;
  add_nodes(graph, "Shape", {"id", "name"},
            {{Value::string("s1"), Value::string("s1")}, {Value::string("s2"), Value::string("s2")}});
  add_nodes(graph, "Blank", {"id", "name"}, {{Value::string("b1"), Value::string("b1")}});
  dir_graph::NodeTypeMetadata nodes;
  // The four types cover different paths: Float64 is reported as Double, Int64 as Long, "mixed"
  // passes through unchanged, and a Null-typed property gets no row of its own in the node type
  // listings.
  nodes["Shape"] = {{"area", "Float64"}, {"sides", "Int64"}, {"label", "mixed"}, {"ghost", "Null"}};
  // With nothing but a Null-typed property, Blank still has to appear, as one row whose property
  // name and types are null.
  nodes["Blank"] = {{"ghost", "Null"}};
  tessel::testing::install_node_type_metadata(graph, std::move(nodes));
  dir_graph::ConnectionTypeMetadata connections;
  dir_graph::ConnectionTypeInfo route;
  // Two source types and one target type make two pairings, Blank to Shape and Shape to Shape.
  // With two properties each, apoc.meta.relTypeProperties() gives 2 x 2 = 4 ROUTE rows.
  route.source_types = {"Shape", "Blank"};
  route.target_types = {"Shape"};
  route.property_types = {{"km", "Float64"}, {"via", "Any"}};
  connections["ROUTE"] = route;
  tessel::testing::install_connection_type_metadata(graph, std::move(connections));
  const NodeIndex s1 = node_of(graph, "Shape", "s1");
  add_edge(graph, s1, node_of(graph, "Shape", "s2"), "ROUTE");
  add_edge(graph, node_of(graph, "Blank", "b1"), s1, "ROUTE");
  // EMPTY exists solely as this self-loop, with no metadata installed for it. It is still listed,
  // with null property columns, empty label lists and a total of 1.
  add_edge(graph, s1, s1, "EMPTY");
  return held;
}

// Row order is Blank before Shape although Shape was added first, and `ghost` is missing from both
// types.
TEST(TypedSchema, NodeRowsReportTypesByTheNamesClientsKnow) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = typed_graph();
  const DirGraph& graph = *graph_held;
  EXPECT_EQ(answer(graph, "CALL db.schema.nodeTypeProperties() YIELD nodeType, nodeLabels, propertyName, "
                          "propertyTypes, mandatory RETURN nodeType, nodeLabels, propertyName, propertyTypes, mandatory"),
            (std::vector<std::string>{
                S(":`Blank`") + " | " + L({"Blank"}) + " | Null | Null | Boolean(false)",
                S(":`Shape`") + " | " + L({"Shape"}) + " | " + S("area") + " | " + L({"Double"}) + " | Boolean(false)",
                S(":`Shape`") + " | " + L({"Shape"}) + " | " + S("label") + " | " + L({"mixed"}) + " | Boolean(false)",
                S(":`Shape`") + " | " + L({"Shape"}) + " | " + S("sides") + " | " + L({"Long"}) + " | Boolean(false)"}));
  // Shape has 2 nodes, and each of its properties reports 2 observations though neither node holds
  // a value for it: the figure follows the recorded metadata and the node count. Blank's
  // placeholder row has 0 observations out of 1 node.
  EXPECT_EQ(answer(graph, "CALL apoc.meta.nodeTypeProperties() YIELD propertyName, propertyObservations, "
                          "totalObservations RETURN propertyName, propertyObservations, totalObservations"),
            (std::vector<std::string>{"Null | " + I(0) + " | " + I(1), S("area") + " | " + I(2) + " | " + I(2),
                                      S("label") + " | " + I(2) + " | " + I(2),
                                      S("sides") + " | " + I(2) + " | " + I(2)}));
}

TEST(TypedSchema, RelationshipRowsPerTypeOrPerObservedPairing) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = typed_graph();
  const DirGraph& graph = *graph_held;
  EXPECT_EQ(answer(graph, "CALL db.schema.relTypeProperties() YIELD relType, propertyName, propertyTypes "
                          "RETURN relType, propertyName, propertyTypes"),
            (std::vector<std::string>{S(":`EMPTY`") + " | Null | Null",
                                      S(":`ROUTE`") + " | " + S("km") + " | " + L({"Double"}),
                                      S(":`ROUTE`") + " | " + S("via") + " | " + L({"Any"})}));
  // totalObservations is the count for the whole type, not for the pairing: each pairing has one
  // edge, yet all four ROUTE rows say 2.
  EXPECT_EQ(answer(graph, "CALL apoc.meta.relTypeProperties() YIELD relType, sourceNodeLabels, targetNodeLabels, "
                          "propertyName, totalObservations RETURN relType, sourceNodeLabels, targetNodeLabels, "
                          "propertyName, totalObservations"),
            (std::vector<std::string>{
                S(":`EMPTY`") + " | List([]) | List([]) | Null | " + I(1),
                S(":`ROUTE`") + " | " + L({"Blank"}) + " | " + L({"Shape"}) + " | " + S("km") + " | " + I(2),
                S(":`ROUTE`") + " | " + L({"Blank"}) + " | " + L({"Shape"}) + " | " + S("via") + " | " + I(2),
                S(":`ROUTE`") + " | " + L({"Shape"}) + " | " + L({"Shape"}) + " | " + S("km") + " | " + I(2),
                S(":`ROUTE`") + " | " + L({"Shape"}) + " | " + L({"Shape"}) + " | " + S("via") + " | " + I(2)}));
}

TEST(TypedSchema, PropertyKeysNameEachRecordedPropertyOnce) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = typed_graph();
  const DirGraph& graph = *graph_held;
  // Keys are merged over node and relationship types, so `ghost`, recorded on both Shape and
  // Blank, appears once beside `km` and `via` from ROUTE. Null-typed properties are included here,
  // unlike in the typed rows.
  EXPECT_EQ(answer(graph, "CALL db.propertyKeys()"),
            (std::vector<std::string>{S("area"), S("ghost"), S("km"), S("label"), S("sides"), S("via")}));
  // db.schema() gives the bare type name, without the colon and backticks of the
  // nodeTypeProperties rows.
  EXPECT_EQ(answer(graph, "CALL db.schema() YIELD nodeType, properties RETURN nodeType, properties"),
            (std::vector<std::string>{S("Blank") + " | " + L({"ghost"}),
                                      S("Shape") + " | " + L({"area", "ghost", "label", "sides"})}));
}

// The filter on source type Shape leaves out the edge from Blank, so the count starts at 1 (s1 to
// s2) and becomes 2 once s2 to s1 is added.
TEST(RefreshStats, RecountsAfterTheGraphChanged) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = typed_graph();
  DirGraph& graph = *graph_held;
  const std::string text = "CALL refresh_stats() YIELD src_type, edge_type, tgt_type, count "
                           "WITH src_type, edge_type, count WHERE edge_type = 'ROUTE' AND src_type = 'Shape' RETURN count";
  // This first call also fills the cache, so it has to run before the new edge is added; otherwise
  // the second call would not show a recount.
  ASSERT_EQ(answer(graph, text), std::vector<std::string>{I(1)});
  // The counts are cached now; an edge added below the cache is seen only by a refresh.
  add_edge(graph, node_of(graph, "Shape", "s2"), node_of(graph, "Shape", "s1"), "ROUTE");
  EXPECT_EQ(answer(graph, text), std::vector<std::string>{I(2)});
  ASSERT_TRUE(dir_graph::type_connectivity(graph).has_value());
  // The total per edge type has no source filter: s1 to s2, b1 to s1 and s2 to s1 make 3.
  EXPECT_EQ(dir_graph::edge_type_counts(graph)->at("ROUTE"), 3u);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
