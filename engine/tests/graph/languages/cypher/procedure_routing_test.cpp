// Calls of the shared embedding and text-index names are routed to the node or relationship procedure while
// the statement is parsed.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/procedure_routing.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct RouteCase {
  const char* text;
  const char* result;  // the statement written back, or the syntax error's message
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.text; }

class ProcedureRoutingTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ProcedureRoutingTest, RoutesByTheLiteralEntity) {
  const auto parsed = parse_statement(GetParam().text);
  EXPECT_EQ(parsed ? format_query(*parsed) : testing::message_of(GetParam().text), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cypher, ProcedureRoutingTest,
    ::testing::Values(
        RouteCase{"CALL db.embeddings.set({type: 'T', entries: []})",
                  "CALL db.node_embeddings.set({type: 'T', entries: []})"},
        RouteCase{"CALL db.embeddings.set({entity: 'node', type: 'T'})", "CALL db.node_embeddings.set({type: 'T'})"},
        RouteCase{"CALL db.embeddings.query({type: 'R', entity: 'relationship', top_k: 3})",
                  "CALL db.relationship_embeddings.query({type: 'R', top_k: 3})"},
        RouteCase{"CALL DB.Text_Index.Build({type: 'T'})", "CALL db.node_text_index.build({type: 'T'})"},
        RouteCase{"CALL db.text_index.list({entity: 'relationship'}) YIELD type RETURN type",
                  "CALL db.relationship_text_index.list() YIELD type RETURN type"},
        // Names outside the two families, or with a suffix the family does not route, stay as written.
        RouteCase{"CALL db.text_index.search({entity: 'x'})", "CALL db.text_index.search({entity: 'x'})"},
        RouteCase{"CALL db.node_embeddings.set({entity: 'x'})", "CALL db.node_embeddings.set({entity: 'x'})"},
        RouteCase{"CALL PageRank()", "CALL PageRank()"},
        RouteCase{"CALL db.embeddings.set({entity: 'edge'})",
                  "CALL db.embeddings.set: 'entity' must be the string literal 'node' or 'relationship' (omit it "
                  "for 'node'); the route is chosen before any parameter is bound"},
        RouteCase{"CALL db.embeddings.drop({entity: $e})",
                  "CALL db.embeddings.drop: 'entity' must be the string literal 'node' or 'relationship' (omit it "
                  "for 'node'); the route is chosen before any parameter is bound"},
        RouteCase{"CALL db.text_index.drop({entity: 'NODE'})",
                  "CALL db.text_index.drop: 'entity' must be the string literal 'node' or 'relationship' (omit it "
                  "for 'node'); the route is chosen before any parameter is bound"}));

// With the families' key lists, a key of the other entity's procedure is refused and nothing changes.
TEST(ProcedureRouting, KeyOfTheOtherEntityIsRefused) {
  RouteKeySources keys;
  keys.node_embeddings = [](std::string_view name) {
    EXPECT_EQ(name, "db.node_embeddings.set");
    return std::vector<std::string>{"type", "nodes"};
  };
  keys.relationship_embeddings = [](std::string_view name) {
    EXPECT_EQ(name, "db.relationship_embeddings.set");
    return std::vector<std::string>{"type", "relationships"};
  };
  std::string name = "db.embeddings.set";
  PropertyList params;
  params.emplace_back("entity", Expression{expr::Literal{datatypes::Value::string("relationship")}});
  params.emplace_back("type", Expression{expr::Literal{datatypes::Value::string("R")}});
  params.emplace_back("nodes", Expression{expr::Variable{"x"}});
  const PropertyList before = params;
  const auto routed = route_procedure_name(name, params, keys);
  ASSERT_FALSE(routed.has_value());
  EXPECT_EQ(routed.error(),
            "CALL db.embeddings.set: `nodes` belongs to entity:'node'; this call routes to entity:'relationship' "
            "(db.relationship_embeddings.set)");
  EXPECT_EQ(name, "db.embeddings.set");
  EXPECT_EQ(params, before);

  // A key neither procedure knows is left for the target's own check.
  params.back().first = "unknown";
  ASSERT_TRUE(route_procedure_name(name, params, keys).has_value());
  EXPECT_EQ(name, "db.relationship_embeddings.set");
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].first, "type");
  EXPECT_EQ(params[1].first, "unknown");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
