/*
 * Feeds JSON documents to the catalogue parser and checks either that it accepts them or that it
 * gives the exact message for the first fault. A table of cases covers the recipe level, the query
 * level, the Cypher statement and the parameter schema, and messages carry the path to the fault,
 * such as recipe "r", query "q". A separate test checks name order, the query count and the index
 * from tool names to queries. Most query cases come from one builder, so that only the part under
 * test differs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "graph/recipes/recipe_catalogue.hpp"
#include "recipe_test_support.hpp"

namespace tessel::graph::recipes {
namespace {

using nlohmann::json;

// A query document around `cypher` and `parameters`, inside recipe "r" as query "q".
std::string one_query(const std::string& cypher, const std::string& parameters, const std::string& extra = "") {
  // `cypher` is dumped as JSON so that quotes and line feeds in it are escaped, while `parameters`
  // and `extra` are pasted in as raw JSON. `extra` therefore has to begin with its own comma. The
  // four closing braces end the query, the `queries` mapping, the recipe and the document.
  return R"({"r":{"description":"d","queries":{"q":{"description":"d","cypher":)" + json(cypher).dump() +
         R"(,"parameters":)" + parameters + extra + "}}}}";
}

using testing::kNoParameters;
// Schema with the one property `name`, which has no default and so must be listed under
// `required`.
constexpr const char* kName =
    R"({"type":"object","properties":{"name":{"type":"string"}},"required":["name"],"additionalProperties":false})";

struct CatalogueCase {
  // Used as the test name suffix, so it must be unique and made of letters, digits or underscores.
  std::string name;
  // JSON text, which must be well formed even in refused cases: `json::parse` throws on bad syntax
  // before the catalogue parser is reached.
  std::string document;
  // Empty when the catalogue is accepted.
  std::string error;
};
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

class CatalogueReader : public ::testing::TestWithParam<CatalogueCase> {};

// The whole message is compared, so a change of wording in the parser has to be repeated in the
// table.
TEST_P(CatalogueReader, AcceptsOrNamesTheFirstFault) {
  const auto catalogue = parse_recipe_catalogue(json::parse(GetParam().document));
  if (GetParam().error.empty()) {
    EXPECT_TRUE(catalogue.has_value()) << catalogue.error();
  } else {
    ASSERT_FALSE(catalogue.has_value());
    EXPECT_EQ(catalogue.error(), GetParam().error);
  }
}

// Some documents hold two faults and so pin the order of checks. UnknownRecipeKey also has empty
// `queries`, yet the key is reported; BadToolNameBeforeParsing has a statement that is no Cypher,
// yet the tool name is reported. Only the literal LIMIT 200 is reserved, 199 passes. Schema
// properties must match the `$parameters` of the statement: `limit` without a `$limit` is unused.
// `required` must name just the properties without a default, so `limit` with default 5 is unknown
// there. MissingParameters is written out by hand because `one_query` always adds a schema.
INSTANTIATE_TEST_SUITE_P(
    Documents, CatalogueReader,
    ::testing::Values(
        CatalogueCase{"NullIsEmpty", "null", ""},
        CatalogueCase{"EmptyObject", "{}", ""},
        CatalogueCase{"NotAMapping", "[]", "must be a mapping of recipe names"},
        CatalogueCase{"BadRecipeName", R"({"2fast":{}})", R"(recipe identifier "2fast" must match ^[A-Za-z_][A-Za-z0-9_]*$)"},
        CatalogueCase{"BlankRecipeDescription", R"({"r":{"description":"   ","queries":{}}})",
                      R"(recipe "r": description must be a non-empty string)"},
        CatalogueCase{"NoQueries", R"({"r":{"description":"d","queries":{}}})",
                      R"(recipe "r": queries must be a non-empty mapping)"},
        CatalogueCase{"UnknownRecipeKey", R"({"r":{"description":"d","queries":{},"x":1}})",
                      R"(recipe "r": unsupported recipe keys: ["x"])"},
        CatalogueCase{"BadQueryName", R"({"r":{"description":"d","queries":{"bad-name":{}}}})",
                      R"(recipe "r": query identifier "bad-name" must match ^[A-Za-z_][A-Za-z0-9_]*$)"},
        CatalogueCase{"UnknownQueryKey", one_query("RETURN 1", kNoParameters, R"(,"notes":"n")"),
                      R"(recipe "r": query "q": unsupported query keys: ["notes"])"},
        CatalogueCase{"MissingParameters", R"({"r":{"description":"d","queries":{"q":{"description":"d","cypher":"RETURN 1"}}}})",
                      R"(recipe "r": query "q": parameters is required)"},
        CatalogueCase{"NullToolIsNoTool", one_query("RETURN 1", kNoParameters, R"(,"tool":null)"), ""},
        CatalogueCase{"ToolOfWrongType", one_query("RETURN 1", kNoParameters, R"(,"tool":5)"),
                      R"(recipe "r": query "q": tool must be a string)"},
        CatalogueCase{"BadToolNameBeforeParsing", one_query("NOT CYPHER", kNoParameters, R"(,"tool":"9x")"),
                      R"(recipe "r": query "q": tool name "9x" must match ^[A-Za-z_][A-Za-z0-9_-]{0,63}$)"},
        CatalogueCase{"LimitReservedForTheCap", one_query("MATCH (n) RETURN n LIMIT 200", kNoParameters),
                      R"(recipe "r": query "q": literal LIMIT 200 is reserved for the recipe result payload cap; stored queries must not hide overflow from the server)"},
        CatalogueCase{"OtherLimitsAllowed", one_query("MATCH (n) RETURN n LIMIT 199", kNoParameters), ""},
        CatalogueCase{"ExplainRefused", one_query("EXPLAIN MATCH (n) RETURN n", kNoParameters),
                      R"(recipe "r": query "q": EXPLAIN is not allowed in recipe queries)"},
        CatalogueCase{"WriteRefused", one_query("CREATE (n:X) RETURN n", kNoParameters),
                      R"(recipe "r": query "q": cypher must be read-only; mutation clauses are not allowed)"},
        CatalogueCase{"ParameterUsedTwice", one_query("MATCH (n) WHERE n.name = $name OR n.title = $name RETURN n", kName), ""},
        CatalogueCase{"UnusedProperty",
                      one_query("MATCH (n) WHERE n.name = $name RETURN n",
                                R"({"type":"object","properties":{"name":{"type":"string"},"limit":{"type":"integer","default":5}},"required":["name"],"additionalProperties":false})"),
                      R"(recipe "r": query "q": parameters schema is invalid: parameter properties must exactly match Cypher $parameters; missing=[], unused=["limit"])"},
        CatalogueCase{"DefaultedPropertyListedAsRequired",
                      one_query("MATCH (n) RETURN n LIMIT $limit",
                                R"({"type":"object","properties":{"limit":{"type":"integer","default":5}},"required":["limit"],"additionalProperties":false})"),
                      R"(recipe "r": query "q": parameters schema is invalid: required must list every parameter property without a default exactly; optional=[], unknown=["limit"])"},
        CatalogueCase{"NestedDefaultRefused",
                      one_query("MATCH (n) WHERE n.x = $filter RETURN n",
                                R"({"type":"object","properties":{"filter":{"type":"object","properties":{"depth":{"type":"integer","default":1}}}},"required":["filter"],"additionalProperties":false})"),
                      R"(recipe "r": query "q": parameters schema is invalid: parameters.properties.filter.properties.depth.default is only supported on top-level parameter properties)"},
        CatalogueCase{"RootAdditionalPropertiesTrue",
                      one_query("RETURN 1", R"({"type":"object","properties":{},"additionalProperties":true})"),
                      R"(recipe "r": query "q": parameters schema is invalid: root additionalProperties must be explicitly false)"},
        CatalogueCase{"RootAdditionalPropertiesAbsent", one_query("RETURN 1", R"({"type":"object","properties":{}})"),
                      R"(recipe "r": query "q": parameters schema is invalid: root additionalProperties is required)"},
        CatalogueCase{"RootPropertiesAbsent", one_query("RETURN 1", R"({"type":"object"})"),
                      R"(recipe "r": query "q": parameters schema is invalid: root properties is required)"},
        CatalogueCase{"ToolClaimedTwice",
                      R"({"a":{"description":"d","queries":{"q":{"description":"d","cypher":"RETURN 1","tool":"t",
                          "parameters":{"type":"object","properties":{},"additionalProperties":false}}}},
                          "b":{"description":"d","queries":{"p":{"description":"d","cypher":"RETURN 2","tool":"t",
                          "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})",
                      R"(tool name "t" is claimed by two queries: a.q and b.p)"}),
    [](const auto& info) { return info.param.name; });

// Shares its suite name with the table above without a clash, since the parameterised suite is
// registered under its prefix as `Documents/CatalogueReader`.
TEST(CatalogueReader, KeepsRecipesAndQueriesInNameOrder) {
  // The document gives `zeta` before `alpha` and, within `zeta`, `b` before `a`, so keeping
  // document order would fail the checks on the first entries.
  const auto catalogue = parse_recipe_catalogue(json::parse(
      R"({"zeta":{"description":"z","queries":{"b":{"description":"d","cypher":"RETURN 1","tool":"zb",
          "parameters":{"type":"object","properties":{},"additionalProperties":false}},
          "a":{"description":"d","cypher":"RETURN 2","parameters":{"type":"object","properties":{},"additionalProperties":false}}}},
          "alpha":{"description":"a","queries":{"q":{"description":"d","cypher":"RETURN 3",
          "parameters":{"type":"object","properties":{},"additionalProperties":false}}}}})"));
  ASSERT_TRUE(catalogue.has_value()) << catalogue.error();
  // Counts queries over all recipes, not recipes: two in `zeta` and one in `alpha`.
  EXPECT_EQ(recipe_query_count(*catalogue), 3U);
  ASSERT_EQ(catalogue->size(), 2U);
  EXPECT_EQ(catalogue->begin()->first, "alpha");
  EXPECT_EQ(catalogue->at("zeta").queries.begin()->first, "a");
  // Maps a tool name to its query, written as recipe and query name joined by a dot. Only `zeta.b`
  // declares a tool here; the index relies on no two queries claiming the same name, which the
  // parser refuses in ToolClaimedTwice.
  const auto index = recipe_tool_index(*catalogue);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->at("zb"), "zeta.b");
}

}  // namespace
}  // namespace tessel::graph::recipes
