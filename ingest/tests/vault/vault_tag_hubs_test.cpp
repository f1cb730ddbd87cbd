/*
 * Checks how tags claimed by `tag_labels` rules turn into hub nodes, at three depths. The
 * parameterized cases call the title choice alone, with hand-made counts of spellings. The first
 * hub test writes a small vault to disk, builds it, reopens the saved graph and compares query
 * rows and the build report. The last two skip files and parsing: they pass hand-made notes to
 * `build_tag_hubs` and compare the edge tables it returns.
 */
#include "vault/vault_tag_hubs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

// `name` becomes part of the googletest test name, so it must be unique and hold only letters,
// digits and underscores. `forms` maps each spelling to its count, and as a `std::map` it iterates
// in byte order.
struct DisplayCase {
  std::string name;
  std::map<std::string, std::uint64_t> forms;
  std::string title;
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `DisplayCase`.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class HubDisplayForm : public ::testing::TestWithParam<DisplayCase> {};

// On a tie such as Idea 1, idea 1 the title is "Idea", because 'I' (0x49) sorts before 'i' (0x69).
TEST_P(HubDisplayForm, PicksTheMostSeenFormAndTheFirstInByteOrderOnATie) {
  EXPECT_EQ(hub_display_form("idea", GetParam().forms), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Forms, HubDisplayForm,
                         ::testing::Values(DisplayCase{"NoFormGivesTheValue", {}, "idea"},
                                           DisplayCase{"CapitalSeenTwice", {{"Idea", 2}, {"idea", 1}}, "Idea"},
                                           DisplayCase{"SmallSeenTwice", {{"Idea", 1}, {"idea", 2}}, "idea"},
                                           DisplayCase{"TieGoesToTheCapital", {{"Idea", 1}, {"idea", 1}}, "Idea"}),
                         [](const auto& info) { return info.param.name; });

// Labelled tags of the body, of the front matter and of a section become hub nodes of their rule's label; the
// tag hub keeps only the tags no rule claims.
TEST(VaultTagHubs, LabelledTagsBecomeNodesOfTheirRuleJoinedToTheirNoteOrSection) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml",
                         "tessel_vault: 1\n"
                         "structure: {sections: {}}\n"
                         "tag_labels:\n"
                         "  intent/*: {label: Intent, edge: HAS_INTENT}\n"
                         "  project/*: {label: Project, edge: IN_PROJECT}\n"
                         "  project/alpha/*: {label: Alpha, edge: IN_ALPHA}\n"
                         "  unused/*: {label: Unused, edge: UNUSED}\n");
  // The tag stands under a heading, so its edge starts at the section `a#Intro` and not at the
  // note.
  test_support::put_note(vault / "a.md", "---\ntitle: A\n---\nlead\n\n# Intro\nWe #intent/Buy here.\n");
  test_support::put_note(vault / "b.md", "---\ntags: [intent/buy, plain]\n---\nno body tags\n");
  test_support::put_note(vault / "c.md", "---\ntitle: C\n---\n#Intent/BUY #intent/ #project/alpha/x #project/Beta\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  // A failed build or reload yields an empty `graph`, so the test must stop here before
  // dereferencing it.
  ASSERT_TRUE(saved.graph);
  // Buy, buy and BUY share the one id "buy". Each spelling was seen once, and "BUY" comes first in
  // byte order, so it is the title.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (i:Intent) RETURN i.id, i.title"),
            (std::vector<std::string>{"buy,BUY"}));
  EXPECT_EQ(test_support::query_rows(*saved.graph,
                                     "MATCH (s)-[:HAS_INTENT]->(:Intent) RETURN labels(s)[0], s.id ORDER BY s.id"),
            (std::vector<std::string>{"Section,a#Intro", "Note,b", "Note,c"}));
  // The longest prefix claims project/alpha/x; project/Beta falls under project/*.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (n)-[:IN_ALPHA]->(x:Alpha) RETURN n.id, x.id"),
            (std::vector<std::string>{"c,x"}));
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (n)-[:IN_PROJECT]->(p:Project) RETURN n.id, p.id, p.title"),
            (std::vector<std::string>{"c,beta,Beta"}));
  // A tag with nothing after the prefix is no labelled tag: it stays a hub of the tags.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (t:Tag) RETURN t.id ORDER BY t.id"),
            (std::vector<std::string>{"intent/", "plain"}));
  EXPECT_NE(std::ranges::find(saved.report.warnings,
                              "`vault.yaml` declares `tag_labels: unused/*`, but no note wrote a tag under that prefix"),
            saved.report.warnings.end());
  // A rule without tags leaves no entry in the counts, not even a zero.
  EXPECT_EQ(saved.report.nodes.count("Unused"), 0u);
  EXPECT_EQ(saved.report.nodes.at("Intent"), 1u);
  EXPECT_EQ(saved.report.edges.at("HAS_INTENT"), 3u);
}

TEST(VaultTagHubs, ATagWhoseConstructIsGoneLeavesFromTheNote) {
  VaultConfig config = vault_build_options(VaultDialect::obsidian);
  config.tag_labels.emplace("intent/*", TagLabelRule{"intent/", "Intent", "HAS_INTENT"});
  ParsedNote note;
  note.id = "a/b";
  note.label = "Note";
  note.constructs.nodes.push_back(ConstructNode{.id = "#Intro", .label = "Section"});
  // The third field names the construct that held the tag. `#Gone` is not among the note's
  // constructs, so its edge starts at `a/b`; `#Intro` is, so its edge starts at `a/b#Intro`.
  note.tag_matches = {{"intent/*", "Buy", "#Gone"}, {"intent/*", "Sell", "#Intro"}};
  auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
  VaultBuildReport report;
  auto edges = build_tag_hubs(graph, {note}, config, report);
  ASSERT_TRUE(edges.has_value()) << edges.error();
  // Tables are keyed by edge type, source label and target label, so the two sources land in
  // separate tables. The written "Buy" and "Sell" appear as lower-case ids.
  const EdgeTables expected{{{"HAS_INTENT", "Note", "Intent"}, {{"a/b", "buy", {}}}},
                            {{"HAS_INTENT", "Section", "Intent"}, {{"a/b#Intro", "sell", {}}}}};
  EXPECT_EQ(*edges, expected);
  EXPECT_TRUE(report.warnings.empty());
}

TEST(VaultTagHubs, NoRulesMakeNothing) {
  ParsedNote note;
  note.id = "a";
  note.label = "Note";
  auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
  VaultBuildReport report;
  auto edges = build_tag_hubs(graph, {note}, vault_build_options(VaultDialect::obsidian), report);
  ASSERT_TRUE(edges.has_value()) << edges.error();
  // Having no rules is a success with an empty result, not an error.
  EXPECT_TRUE(edges->empty());
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_TRUE(report.nodes.empty());
}

}  // namespace
}  // namespace vantrel::ingest::vault
