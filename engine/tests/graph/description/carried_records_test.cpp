/*
 * Checks how the skills and recipes a graph carries appear in its description. The section writer
 * is run alone on fixed records to pin the exact text per hint syntax, and description_summary is
 * run alone to pin how a long text is shortened. The last suite builds graphs of three sizes and
 * calls describe, to check where the two sections sit and when they are left out. audit_records
 * feeds both the writer rows and the whole-document tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/description/carried_records.hpp"
#include "graph/description/describe.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

std::string carried_section(const CarriedRecords& records, HintSyntax syntax) {
  std::string out;
  write_skills_and_recipes(out, records, syntax);
  return out;
}

CarriedRecords audit_records() {
  CarriedRecords records;
  // The skills are given with triage first but are expected with review first, so the writer
  // orders them by name. The line break in the first text also shows that only its first sentence
  // is kept.
  records.skills = {{"triage", "Sorts new issues.\nThen labels them."}, {"review", "Reads a change."}};
  // Given out of order on purpose: the queries of one recipe still count as one recipe.
  records.recipes = {{"cleanup", "dead", "Finds dead code."},
                     {"audit", "b", "Audits callers."},
                     {"audit", "a", "Audits everything. Slowly."},
                     {"audit", "c", "Third."}};
  return records;
}

// One call of the section writer: the records and syntax go in, and the whole output must equal
// the expected text, indentation and final line break included.
struct CarriedCase {
  const char* name;
  CarriedRecords records;
  HintSyntax syntax;
  std::string expected;
};
void PrintTo(const CarriedCase& c, std::ostream* os) { *os << c.name; }
class CarriedSections : public ::testing::TestWithParam<CarriedCase> {};
TEST_P(CarriedSections, WriteWhatTheGraphCarries) {
  EXPECT_EQ(carried_section(GetParam().records, GetParam().syntax), GetParam().expected);
}
// Mcp yields an empty text even with records present, and Python yields an empty text without any.
// With records, a kind that has no entries leaves out its element altogether. The four recipe rows
// count as two recipes: audit has three queries and shows the description of its query named a,
// the first by name and not the first given. Names, descriptions and the command inside the hint
// are all escaped.
INSTANTIATE_TEST_SUITE_P(
    Styles, CarriedSections,
    ::testing::Values(
        CarriedCase{"tool_calls_get_neither", audit_records(), HintSyntax::Mcp, ""},
        CarriedCase{"nothing_carried", {}, HintSyntax::Python, ""},
        CarriedCase{"python",
                    audit_records(),
                    HintSyntax::Python,
                    "  <skills count=\"2\" hint=\"Methodology this graph carries for working with itself. Read one "
                    "with get_skill('name').\">\n"
                    "    <skill name=\"review\" description=\"Reads a change.\"/>\n"
                    "    <skill name=\"triage\" description=\"Sorts new issues.\"/>\n"
                    "  </skills>\n"
                    "  <recipes count=\"2\" hint=\"Named read-only queries this graph carries for itself. Read one "
                    "with get_recipe('recipe', 'name'); an MCP server serves them as run_recipe_query.\">\n"
                    "    <recipe name=\"audit\" queries=\"3\" description=\"Audits everything.\"/>\n"
                    "    <recipe name=\"cleanup\" queries=\"1\" description=\"Finds dead code.\"/>\n"
                    "  </recipes>\n"},
        CarriedCase{"command_line_recipes_only",
                    CarriedRecords{{}, {{"audit", "a", "x"}}},
                    HintSyntax::CommandLine,
                    "  <recipes count=\"1\" hint=\"Named read-only queries this graph carries for itself. Read one "
                    "with tessel query GRAPH &quot;MATCH (r:TesselRecipe) RETURN r.recipe, r.name, r.cypher&quot;; "
                    "an MCP server serves them as run_recipe_query.\">\n"
                    "    <recipe name=\"audit\" queries=\"1\" description=\"x\"/>\n"
                    "  </recipes>\n"},
        CarriedCase{"command_line_skills_hostile",
                    CarriedRecords{{{"a\"<b>&", "1 < 2 & \"3\""}}, {}},
                    HintSyntax::CommandLine,
                    "  <skills count=\"1\" hint=\"Methodology this graph carries for working with itself. Read one "
                    "with tessel skill GRAPH name.\">\n"
                    "    <skill name=\"a&quot;&lt;b&gt;&amp;\" description=\"1 &lt; 2 &amp; &quot;3&quot;\"/>\n"
                    "  </skills>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kLetters300(300, 'x');
// 159 ASCII bytes then a three-byte character across byte 160.
const std::string kWideAtCut = std::string(159, 'y') + "\u2026" + std::string(40, 'y');
// The stop is byte 200 of the text, well past the 160-byte limit, so the sentence does not fit and
// the text is cut instead.
const std::string kLateSentence = std::string(199, 'z') + ". After.";

struct SummaryCase {
  const char* name;
  std::string text;
  std::string expected;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }
class DescriptionSummary : public ::testing::TestWithParam<SummaryCase> {};
// The texts are compared whole, so surrounding blanks, a lost stop or a split character would each
// fail a row.
TEST_P(DescriptionSummary, KeepsTheFirstSentenceOrCuts) {
  EXPECT_EQ(description_summary(GetParam().text), GetParam().expected);
}
// A stop ends the sentence only before a blank or at the end of the text, which keeps "1.2" whole.
// A text without a usable stop is cut at 160 bytes and gets an ellipsis. The cut moves back rather
// than split a character: 159 bytes are kept when a three-byte one starts there. Blanks left at
// the cut go too: 150 letters and 20 blanks leave ten blanks at byte 160, all dropped. The
// ideographic space counts as a blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, DescriptionSummary,
    ::testing::Values(SummaryCase{"first_sentence", "Finds callers.\nUse it first.", "Finds callers."},
                      SummaryCase{"stop_inside_number", "Version 1.2 ships today. More soon", "Version 1.2 ships today."},
                      SummaryCase{"stop_at_end", "  Ends here.", "Ends here."},
                      SummaryCase{"no_stop_short", "\r\n short text \u3000", "short text"},
                      SummaryCase{"blank", " \n\r\t ", ""},
                      SummaryCase{"long_without_stop", kLetters300, std::string(160, 'x') + "\u2026"},
                      SummaryCase{"cut_before_a_character", kWideAtCut, std::string(159, 'y') + "\u2026"},
                      SummaryCase{"cut_drops_trailing_blanks", std::string(150, 'w') + std::string(20, ' ') + "tail",
                                  std::string(150, 'w') + "\u2026"},
                      SummaryCase{"sentence_past_the_limit", kLateSentence, std::string(160, 'z') + "\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OverviewPlacementCase {
  const char* name;
  std::size_t core_types;
};
void PrintTo(const OverviewPlacementCase& c, std::ostream* os) { *os << c.name; }
class CarriedInOverview : public ::testing::TestWithParam<OverviewPlacementCase> {};
// The sections come after the relationship types and the extensions and before the exploration hints, in the
// small and the compact overview; the large overview has no room for them.
TEST_P(CarriedInOverview, SitAfterTheExtensions) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  for (std::size_t i = 0; i < GetParam().core_types; ++i) {
    const std::string type = "T" + std::to_string(i);
    // Above 5,000 types the graph gets the large overview, so filling the type index alone spares
    // creating thousands of nodes. The smaller tiers get one real node per type.
    if (GetParam().core_types > 5'000) {
      // Only the type index decides the large overview; it reads no node.
      storage::disk::type_indices_push(graph_type_indices_for_write(graph), type, static_cast<std::uint32_t>(i));
      continue;
    }
    auto added = mutation::add_nodes_batch(
        graph, languages::cypher::statement::testing::frame_of({"id"}, {{datatypes::Value::string(type + ":0")}}),
        type, "id", std::nullopt, std::nullopt);
    ASSERT_TRUE(added.has_value()) << added.error();
  }
  DescribeOptions options;
  options.hint_syntax = HintSyntax::Python;
  options.carried = audit_records();
  const auto text = describe(graph, options);
  ASSERT_TRUE(text.has_value()) << text.error();
  const std::size_t skills = text->find("  <skills count=\"2\"");
  const std::size_t recipes = text->find("  <recipes count=\"2\"");
  // For the large tier the absence of both sections is the whole check; the early return keeps the
  // position checks below from running on npos.
  if (GetParam().core_types > 5'000) {
    EXPECT_EQ(skills, std::string::npos);
    EXPECT_EQ(recipes, std::string::npos);
    return;
  }
  ASSERT_NE(skills, std::string::npos) << *text;
  ASSERT_NE(recipes, std::string::npos) << *text;
  // A missing element gives npos, which is not less than any found position, so this line and the
  // next also fail when the connections or extensions are absent.
  EXPECT_LT(text->find("<connections"), skills);
  EXPECT_LT(text->find("<extensions"), skills);
  EXPECT_LT(skills, recipes);
  EXPECT_LT(recipes, text->rfind("</graph>"));
  // The same graph and records under Mcp must show neither section, so the syntax alone decides
  // here.
  options.hint_syntax = HintSyntax::Mcp;
  const auto served = describe(graph, options);
  ASSERT_TRUE(served.has_value()) << served.error();
  EXPECT_EQ(served->find("<skills"), std::string::npos);
  EXPECT_EQ(served->find("<recipes"), std::string::npos);
}
// 3, 20 and 5,001 types pick one graph for each of the three overview forms.
INSTANTIATE_TEST_SUITE_P(Tiers, CarriedInOverview,
                         ::testing::Values(OverviewPlacementCase{"full", 3}, OverviewPlacementCase{"compact", 20},
                                           OverviewPlacementCase{"large", 5'001}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::description
