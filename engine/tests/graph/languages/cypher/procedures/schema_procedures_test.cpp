/*
 * Runs read-only schema procedures as Cypher statements and compares the rows they return, as
 * text, with literal expectations. The parameterised cases share one small graph layout built by
 * schema_graph, and their expected counts are derived by hand from its nodes and edges, so a
 * change to that graph means recounting the table. Failures are compared the same way, as a row
 * holding the error text. A separate test runs procedures on an empty graph, where they give no
 * rows or zeros.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_test_support.hpp"

namespace tessel::graph::languages::cypher::procedures::testing {
namespace {

using cypher::testing::case_name;

struct SchemaCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SchemaCase. A failing case then prints its statement.
void PrintTo(const SchemaCase& c, std::ostream* out) { *out << c.text; }

// Item: i1 (name a, score 1), i2 (name a, score 2), i3 (name b, no score), i4 (no name, score 2);
// Tag: t1 with no properties beyond its id and title; one graph-carried recipe record;
// LINKS: i1 -> i2, i2 -> t1.
dir_graph::SharedGraph schema_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const Value none = Value::null();
  // The `score` cells 1, 2, null, 2 give value_count 3, null_count 1 and distinct_count 2. The
  // names a, a, b and one absent are what the `title` uniqueness case sees: 2 distinct values and
  // 1 violation.
  add_nodes(graph, "Item", {"id", "name", "score"},
            {{Value::string("i1"), Value::string("a"), Value::int64(1)},
             {Value::string("i2"), Value::string("a"), Value::int64(2)},
             {Value::string("i3"), Value::string("b"), none},
             {Value::string("i4"), none, Value::int64(2)}});
  add_nodes(graph, "Tag", {"id", "name"}, {{Value::string("t1"), Value::string("t1")}});
  // This record counts towards node_count (4 + 1 + 1 = 6) and appears in db.schema(), yet
  // db.labels() and label_count leave it out.
  add_nodes(graph, "TesselRecipe", {"id", "name", "body"},
            {{Value::string("r1"), Value::string("r1"), Value::string("MATCH (n) RETURN n")}});
  // Edges come after the nodes because node_of looks their ends up by id. Two edges of one type
  // keep edge_count (2) and relationship_type_count (1) apart.
  add_edge(graph, node_of(graph, "Item", "i1"), node_of(graph, "Item", "i2"), "LINKS");
  add_edge(graph, node_of(graph, "Item", "i2"), node_of(graph, "Tag", "t1"), "LINKS");
  return graph_handle;
}

class SchemaProcedures : public SharedGraphTest<SchemaCase, schema_graph> {};

TEST_P(SchemaProcedures, AnswerTheirRows) { EXPECT_EQ(answer(*graph_, GetParam().text), GetParam().rows); }

// Must match the debug spelling of a boolean exactly, since rows are compared as strings.
std::string B(bool v) { return v ? "Boolean(true)" : "Boolean(false)"; }

// Columns within a row are joined by " | ", in RETURN order. A property that no node holds is
// reported as not unique with 0 violations, so is_unique false does not by itself mean that
// duplicates exist.
const std::vector<SchemaCase> kSchemaCases = {
    {"labels leave the graph's own records out", "CALL db.labels()", {S("Item"), S("Tag")}},
    {"two aliases of one column", "CALL db.labels() YIELD label AS a, label AS b RETURN a, b",
     {S("Item") + " | " + S("Item"), S("Tag") + " | " + S("Tag")}},
    {"relationship types", "CALL db.relationshipTypes()", {S("LINKS")}},
    {"graph counts", "CALL db.graph_stats() YIELD node_count, edge_count, label_count, relationship_type_count "
     "RETURN node_count, edge_count, label_count, relationship_type_count",
     {I(6) + " | " + I(2) + " | " + I(2) + " | " + I(1)}},
    {"value statistics", "CALL db.property_stats({node_type: 'Item', property: 'score'}) "
     "YIELD value_count, null_count, distinct_count RETURN value_count, null_count, distinct_count",
     {I(3) + " | " + I(1) + " | " + I(2)}},
    {"ids are unique", "CALL db.property_uniqueness({node_type: 'Item', property: 'id'}) "
     "YIELD is_unique, violation_count, distinct_count RETURN is_unique, violation_count, distinct_count",
     {B(true) + " | " + I(0) + " | " + I(4)}},
    {"titles repeat", "CALL db.property_uniqueness({node_type: 'Item', property: 'title'}) "
     "YIELD is_unique, violation_count, distinct_count RETURN is_unique, violation_count, distinct_count",
     {B(false) + " | " + I(1) + " | " + I(2)}},
    {"an unknown type has no values", "CALL db.property_stats({node_type: 'Nope', property: 'x'}) "
     "YIELD value_count, null_count, distinct_count RETURN value_count, null_count, distinct_count",
     {I(0) + " | " + I(0) + " | " + I(0)}},
    {"no values are not unique", "CALL db.property_uniqueness({node_type: 'Item', property: 'nope'}) "
     "YIELD is_unique, violation_count, distinct_count RETURN is_unique, violation_count, distinct_count",
     {B(false) + " | " + I(0) + " | " + I(0)}},
    {"missing node type", "CALL db.property_stats({property: 'x'})",
     {execution_error("db.property_stats() requires a `node_type` string param")}},
    {"property of another kind", "CALL db.property_uniqueness({node_type: 'Item', property: 3})",
     {execution_error("db.property_uniqueness() requires a `property` string param")}},
    {"per-type property lists follow the type index", "CALL db.schema() YIELD nodeType RETURN nodeType",
     {S("Item"), S("Tag"), S("TesselRecipe")}},
};

// The label becomes part of the test name, and GoogleTest rejects duplicate names within a suite,
// so labels must still differ after case_name has converted them.
INSTANTIATE_TEST_SUITE_P(Statements, SchemaProcedures, ::testing::ValuesIn(kSchemaCases),
                         [](const auto& info) { return case_name(info.param.label); });

// The loop expects an empty row list, not a row of nulls; the streamed text tells which statement
// failed.
TEST(SchemaProceduresOnAnEmptyGraph, AnswerNothingOrZeros) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const DirGraph& graph = *graph_handle;
  for (const char* text : {"CALL db.labels()", "CALL db.relationshipTypes()", "CALL db.propertyKeys()",
                           "CALL db.schema()", "CALL db.schema.nodeTypeProperties()",
                           "CALL db.schema.relTypeProperties()", "CALL apoc.meta.nodeTypeProperties()",
                           "CALL apoc.meta.relTypeProperties()", "CALL refresh_stats()", "CALL dead_code()",
                           "CALL affected_tests({files: ['a.py']})"})
    EXPECT_EQ(answer(graph, text), std::vector<std::string>{}) << text;
  // db.graph_stats() still answers with one row here. Counts cannot be negative, so a sum of 0
  // proves that the four of them are 0.
  EXPECT_EQ(answer(graph, "CALL db.graph_stats() YIELD node_count, edge_count, label_count, relationship_type_count "
                          "RETURN node_count + edge_count + label_count + relationship_type_count"),
            std::vector<std::string>{I(0)});
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::procedures::testing
