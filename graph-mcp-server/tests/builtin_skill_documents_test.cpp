/*
 * Checks the built-in skill documents in two ways: each one's parsed front matter against a table,
 * position by position, and the list handed over under given server conditions. The two gates are
 * separate: save_graph is handed over in every case below, though its own front matter still names
 * a tool that must be registered. A new document therefore needs a row in the first table and may
 * change the lists in the second.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "builtin_skill_documents.hpp"
#include "server/skills/skill_document.hpp"

namespace tessel::mcp {
namespace {

// What each document's front matter must say about how it is delivered and gated.
struct Expected {
  const char* name;
  bool eager;
  std::optional<std::string> tool_registered;
  bool needs_code_graph;
};

// Rows stand in the order builtin_skill_documents() returns them, since the test pairs the two by
// index; a document moved there must move here too.
const std::vector<Expected> kExpected = {
    {"cypher_query", true, std::nullopt, false},
    {"graph_overview", false, std::nullopt, false},
    {"save_graph", false, "save_graph", false},
    {"fetch_images", false, "fetch_images", false},
    {"vault_authoring", false, "rebuild_graph", false},
    {"read_code_source", false, std::nullopt, true},
    {"explore", false, std::nullopt, true},
    {"code_graph_analysis", false, std::nullopt, true},
    {"code_graph_views", false, std::nullopt, true},
    {"recipe_queries", false, "run_recipe_query", false},
};

TEST(BuiltinSkillDocuments, EachParsesUnderItsListedNameWithItsDeliveryAndGate) {
  const auto& documents = builtin_skill_documents();
  // Sizes are asserted first because the loop indexes kExpected by the documents' positions and
  // would run past its end if there were more documents than rows.
  ASSERT_EQ(documents.size(), kExpected.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const Expected& expected = kExpected[i];
    ASSERT_EQ(documents[i].name, expected.name) << "position " << i;
    auto parsed = ferrule::skills::parse_skill_document(documents[i].text, expected.name);
    ASSERT_TRUE(parsed) << expected.name << ": " << parsed.error().display();
    const auto& front = parsed->frontmatter;
    EXPECT_EQ(front.name, expected.name);
    EXPECT_EQ(front.delivery == ferrule::skills::Delivery::eager, expected.eager) << expected.name;
    EXPECT_FALSE(parsed->body.empty()) << expected.name;
    const auto& when = front.applies_when;
    // Front matter without applies_when counts as having neither gate, which is the same result as
    // an applies_when that leaves this key out.
    EXPECT_EQ(when ? when->tool_registered : std::nullopt, expected.tool_registered) << expected.name;
    const auto code_types = when ? when->graph_has_node_type : std::nullopt;
    // The list is compared as a whole, so Class before Function, or a third type, would fail.
    EXPECT_EQ(code_types, expected.needs_code_graph ? std::optional(std::vector<std::string>{"Function", "Class"})
                                                    : std::nullopt)
        << expected.name;
  }
}

struct OfferCase {
  const char* name;
  BuiltinSkillConditions conditions;
  std::vector<std::string> offered;
};
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class OfferedBuiltinSkillsTest : public ::testing::TestWithParam<OfferCase> {};

TEST_P(OfferedBuiltinSkillsTest, TheServerDecidesWhichDocumentsItHandsOver) {
  std::vector<std::string> names;
  for (const auto& [name, text] : offered_builtin_skills(GetParam().conditions)) {
    names.push_back(name);
    // The name must be the first front matter key, directly after the opening line.
    EXPECT_TRUE(text.starts_with("---\nname: " + name + "\n")) << name;
  }
  // Order counts here as well as membership.
  EXPECT_EQ(names, GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, OfferedBuiltinSkillsTest,
    ::testing::Values(
        OfferCase{"NonCodeGraph", {}, {"cypher_query", "graph_overview", "save_graph", "fetch_images"}},
        OfferCase{"CodeGraphWithRecipes",
                  {.vault_mode = false, .code_graph = true, .recipes = true},
                  {"cypher_query", "graph_overview", "save_graph", "fetch_images", "read_code_source", "explore",
                   "code_graph_analysis", "code_graph_views", "recipe_queries"}},
        OfferCase{"VaultMode",
                  {.vault_mode = true, .code_graph = false, .recipes = false},
                  {"cypher_query", "graph_overview", "save_graph", "fetch_images", "vault_authoring"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::mcp
