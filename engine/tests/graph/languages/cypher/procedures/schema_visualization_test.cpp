/*
 * Checks db.schema.visualization(), which answers with a single row of two lists: nodes standing
 * for labels, and relationships standing for the label pairs a type connects. The graph is built
 * through the mutation and DDL entry points, so connection types, indexes and constraints are
 * recorded as they would be for a real statement. Expected nodes and relationships are then
 * assembled by hand and turned into debug text, because the answer helper returns rows as strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "procedure_test_support.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using datatypes::NodeValue;
using datatypes::PropMap;
using datatypes::RelValue;

// The frame's column names have to agree with the "from" and "to" id fields passed on to
// add_connections. A failure throws, so a half-built graph never reaches the expectations.
void connect(DirGraph& graph, std::string_view type, std::string_view source_type, std::string_view target_type,
             std::vector<std::vector<Value>> pairs) {
  const auto added = mutation::add_connections(graph, frame_of({"from", "to"}, std::move(pairs)), type, source_type,
                                               "from", target_type, "to");
  if (!added) throw std::runtime_error(added.error());
}

// Runs one schema statement through the mutating executor and turns an error result into an
// exception, which stops the test during set-up.
void declare(DirGraph& graph, const std::string& ddl) {
  const auto done = write::execute_mut(graph, ddl, statement::ExecuteOptions{});
  if (!done) throw std::runtime_error(done.error().message());
}

// Item i1, i2 and Tag t1 with LINKS i1 -> i2 (a self-connection of Item) and i2 -> t1; a recipe record that
// USES i1; an index on Item.name and a named constraint on Tag.
::tessel::graph::dir_graph::SharedGraph drawn_graph() {
  ::tessel::graph::dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  DirGraph& graph = *held;
  add_nodes(graph, "Item", {"id", "name"},
            {{Value::string("i1"), Value::string("a")}, {Value::string("i2"), Value::string("b")}});
  add_nodes(graph, "Tag", {"id", "name"}, {{Value::string("t1"), Value::string("t")}});
  add_nodes(graph, "TesselRecipe", {"id", "name"}, {{Value::string("r1"), Value::string("r1")}});
  // LINKS is added in two calls because one call takes a single source type and a single target
  // type. Together they give it the targets Item and Tag.
  connect(graph, "LINKS", "Item", "Item", {{Value::string("i1"), Value::string("i2")}});
  connect(graph, "LINKS", "Item", "Tag", {{Value::string("i2"), Value::string("t1")}});
  connect(graph, "USES", "TesselRecipe", "Item", {{Value::string("r1"), Value::string("i1")}});
  // The index is declared without a name and is expected back as "Item.name", while the constraint
  // comes back under its own name, "tag_name". The uniqueness constraint adds nothing to Tag's
  // index list.
  declare(graph, "CREATE INDEX FOR (n:Item) ON (n.name)");
  declare(graph, "CREATE CONSTRAINT tag_name FOR (n:Tag) REQUIRE n.name IS UNIQUE");
  return held;
}

// Builds the expected drawn node. Its id is the label's position in the drawing (Item 0, Tag 1),
// not the id of a node stored in the graph.
Value label_node(std::uint32_t id, const std::string& label, std::vector<std::string> indexes,
                 std::vector<std::string> constraints) {
  PropMap properties = PropMap::from_entries({{"name", Value::string(label)},
                                              {"indexes", texts(std::move(indexes))},
                                              {"constraints", texts(std::move(constraints))}});
  return Value::node(NodeValue{id, {label}, std::move(properties)});
}

// The start and end are those same label positions, so (1, 0, 1) is relationship 1 from Item to
// Tag. A drawn relationship carries no properties.
Value connection(std::uint32_t id, std::uint32_t start, std::uint32_t end, const std::string& type) {
  return Value::relationship(RelValue{id, start, end, type, {}, {}});
}

std::string shown(const Value::List& items) { return datatypes::value_debug(Value::list(items)); }

TEST(SchemaVisualization, DrawsOneNodePerLabelAndOneRelationshipPerLabelledCombination) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = drawn_graph();
  const DirGraph& graph = *graph_held;
  // Labels in order: Item 0, Tag 1. LINKS records Item as its source and Item and Tag as its targets; USES
  // starts at the recipe records, which are not a label, and is left out.
  const std::string nodes =
      shown({label_node(0, "Item", {"Item.name"}, {}), label_node(1, "Tag", {}, {"tag_name"})});
  // One type with one source and two targets gives two relationships, numbered from 0: Item to
  // Item, then Item to Tag.
  const std::string relationships = shown({connection(0, 0, 0, "LINKS"), connection(1, 0, 1, "LINKS")});
  EXPECT_EQ(answer(graph, "CALL db.schema.visualization()"), std::vector<std::string>{nodes + " | " + relationships});
  // Yielding in the opposite order under aliases shows that columns follow the statement and not
  // the procedure's own order.
  EXPECT_EQ(answer(graph, "CALL db.schema.visualization() YIELD relationships AS r, nodes AS n RETURN r, n"),
            std::vector<std::string>{relationships + " | " + nodes});
  // The drawn nodes must also work as ordinary values after UNWIND. Tag has no index and answers
  // with an empty list, not null.
  EXPECT_EQ(answer(graph, "CALL db.schema.visualization() YIELD nodes UNWIND nodes AS n RETURN n.name, n.indexes"),
            (std::vector<std::string>{S("Item") + " | " + datatypes::value_debug(texts({"Item.name"})),
                                      S("Tag") + " | " + datatypes::value_debug(texts({}))}));
}

// Unlike db.labels(), which gives no rows on an empty graph, this procedure still gives one row.
TEST(SchemaVisualization, OfAnEmptyGraphIsOneRowOfTwoEmptyLists) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_held;
  EXPECT_EQ(answer(graph, "CALL db.schema.visualization()"), std::vector<std::string>{shown({}) + " | " + shown({})});
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
