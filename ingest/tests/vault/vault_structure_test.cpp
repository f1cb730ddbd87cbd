/*
 * Derives nodes and edges from the bodies of small notes and checks them after the graph has been
 * saved and loaded again. Each test writes a `.tessel/vault.yaml` and one or two notes into its
 * own temporary folder, builds it, then queries the reloaded graph and reads the build report for
 * warnings and counts. A result row is one string with its cells joined by commas, a null shown as
 * nothing and a cell that itself holds a comma put in quotes. Row order matters in the
 * comparisons, so queries that return several rows sort them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

// Every text of `expected` is among the build's warnings.
void expect_warnings(const VaultBuildReport& report, const std::vector<std::string>& expected) {
  // Texts are matched whole, and warnings beyond the expected ones pass unnoticed; a test that
  // wants a warning absent has to search for it itself.
  for (const std::string& warning : expected) {
    EXPECT_NE(std::ranges::find(report.warnings, warning), report.warnings.end()) << warning;
  }
}

// One structure rule: the declaration, the note `n.md`, a query over the saved graph and its rows (line feeds
// inside texts are shown as "|").
struct RuleCase {
  std::string name;
  // Pasted behind `structure: ` on a single line, so it has to be YAML in flow style, with braces
  // and brackets instead of indentation.
  std::string structure;
  std::string note;
  std::string query;
  std::vector<std::string> rows;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class StructureRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StructureRules, BecomeNodesAndEdgesOfTheSavedGraph) {
  const RuleCase& c = GetParam();
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nstructure: " + c.structure + "\n");
  // The ids in the expected rows start with `n`, from the file name; the title `Guide` plays no
  // part in them.
  test_support::put_note(vault / "n.md", "---\ntitle: Guide\n---\n" + c.note);
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  EXPECT_EQ(test_support::query_rows(*saved.graph, c.query), c.rows);
}

// An id extends the id of its holder: `#` and the heading for a section, `~` and a name counted
// from one for a chunk, callout, example or step, while `ordinal` starts at zero. With `max_words:
// 3`, `one two` and `three four` would make four words, so a new chunk starts; `three four` and
// `five` make three and share `n~chunk2`. With `min_items: 3` the two-item list under `Skip` gives
// no procedure. A blank table row gives no edge but still counts, so the `plain` link has row 3.
INSTANTIATE_TEST_SUITE_P(
    Vault, StructureRules,
    ::testing::Values(
        RuleCase{"SectionsNestUnderTheirParentAndFollowTheirSiblings", "{sections: {}}",
                 "# Intro\nhello\n## Setup\nmore\n## Use\n# End\n",
                 "MATCH (s:Section) OPTIONAL MATCH (s)-[:PARENT_SECTION]->(p) OPTIONAL MATCH (b)-[:NEXT_SECTION]->(s) "
                 "RETURN s.concept_id, s.note_id, s.section_id, s.level, s.ordinal, s.title, p.concept_id, "
                 "b.concept_id ORDER BY s.concept_id",
                 {"n#End,n,,1,1,End,,n#Intro", "n#Intro,n,,1,0,Intro,,",
                  "n#Intro#Setup,n,n#Intro,2,0,Setup,n#Intro,",
                  "n#Intro#Use,n,n#Intro,2,1,Use,n#Intro,n#Intro#Setup"}},
        RuleCase{"SectionTextEndsAtTheNextHeadingOfItsRank", "{sections: {}}",
                 "# Intro\nhello\n## Setup\nmore\n# End\n",
                 "MATCH ({concept_id: 'n'})-[:HAS_SECTION]->(s:Section {title: 'Intro'}) RETURN replace(s.text, '\\n', '|') AS shown",
                 {"hello|## Setup|more"}},
        RuleCase{"ChunksWithoutHeadingsCountFromOneAndLinkInOrder", "{chunks: {max_words: 3}}",
                 "one two\n\nthree four\n\nfive\n",
                 "MATCH (c:Chunk) OPTIONAL MATCH (p)-[:NEXT_CHUNK]->(c) RETURN c.concept_id, c.ordinal, replace(c.text, '\\n', '|') AS shown, "
                 "p.concept_id ORDER BY c.ordinal",
                 {"n~chunk1,0,one two,", "n~chunk2,1,three four||five,n~chunk1"}},
        RuleCase{"AChunkDirectiveSplitsParagraphsThatWouldFit", "{sections: {}, chunks: {}}",
                 "# S\nalpha\n\n<!-- tessel chunk -->\n\nbeta\n",
                 "MATCH (s:Section)-[:HAS_CHUNK]->(c:Chunk) RETURN c.concept_id, c.section_id, c.text ORDER BY c.ordinal",
                 {"n#S~chunk1,n#S,alpha", "n#S~chunk2,n#S,beta"}},
        RuleCase{"AnAnchoredParagraphIsAChunkOfItsOwn", "{chunks: {}}", "before\n\nthe intro ^intro\n\nafter\n",
                 "MATCH (c:Chunk) RETURN c.concept_id, c.ordinal ORDER BY c.ordinal",
                 {"n~chunk1,0", "n#^intro,1", "n~chunk3,2"}},
        RuleCase{"CalloutsNestUnderTheCalloutThatHoldsThem", "{sections: {}, callouts: {}}",
                 "# S\n> [!tip]- Mind this\n> outer\n> > [!warning]\n> > inner\n\n> plain quote\n",
                 "MATCH (p)-[:HAS_NOTE]->(n:Note) RETURN p.concept_id, n.concept_id, n.kind, n.ordinal, n.title, "
                 "n.fold, replace(n.text, '\\n', '|') AS shown ORDER BY n.concept_id",
                 {"n#S,n#S~note1,tip,0,Mind this,-,outer|> [!warning]|> inner",
                  "n#S~note1,n#S~note1~note1,warning,0,,,inner"}},
        RuleCase{"CodeFencesKeepListedLanguagesAndTheirCaption", "{code_fences: {langs: [sql]}}",
                 "Example:\n\n```SQL\nSELECT 1;\n```\n\n```\nplain\n```\n\n  ```sql\n  SELECT 2;\n    x\n  ```\n",
                 "MATCH ({concept_id: 'n'})-[:HAS_EXAMPLE]->(e:Example) RETURN e.concept_id, e.lang, e.caption, replace(e.code, '\\n', '|') AS shown "
                 "ORDER BY e.ordinal",
                 {"n~example1,sql,Example:,SELECT 1;", "n~example2,sql,,SELECT 2;|  x"}},
        RuleCase{"OrderedListsBecomeProceduresWithNestedSteps", "{sections: {}, ordered_lists: {min_items: 3}}",
                 "# Do\n1. first\n2. second\n   1. sub a\n   2. sub b\n3. third\n\n# Skip\n1. only\n2. two\n",
                 "MATCH (p:Procedure)-[:HAS_STEP*1..2]->(s:ProcedureStep) OPTIONAL MATCH (b)-[:NEXT_STEP]->(s) "
                 "RETURN p.title, p.step_count, s.concept_id, s.level, s.text, b.concept_id ORDER BY s.concept_id",
                 {"Do,3,n#Do~list1~step1,0,first,", "Do,3,n#Do~list1~step2,0,second,n#Do~list1~step1",
                  "Do,3,n#Do~list1~step2~step1,1,sub a,", "Do,3,n#Do~list1~step2~step2,1,sub b,n#Do~list1~step2~step1",
                  "Do,3,n#Do~list1~step3,0,third,n#Do~list1~step2"}},
        RuleCase{"NodeTableRowsKeyOnTheirKeyColumnOrPosition",
                 "{sections: {}, tables: [{under_heading: '^Par', label: Param, key_column: param}]}",
                 "# Params\n| type | param |\n|---|---|\n| int | a |\n| x\\|y |  |\n| str | a |\n",
                 "MATCH (s:Section)-[:HAS_PARAM]->(p:Param) RETURN p.concept_id, p.param, p.type ORDER BY p.concept_id",
                 {"n#Params~a,a,int", "n#Params~row2,,x|y", "n#Params~row3,a,str"}},
        RuleCase{"EdgeTableRowsLinkTheNoteToTheirTargets", "{tables: [{under_heading: Uses, edges: true, edge: USES}]}",
                 "# Uses\n| why | target | row |\n|---|---|---|\n| needed | [[Other.md#Part]] | 9 |\n| | |\n"
                 "| also | plain.md | |\n",
                 "MATCH ({concept_id: 'n'})-[l:USES]->(t) RETURN t.concept_id, l.section, l.anchor, l.row, l.why "
                 "ORDER BY l.row",
                 {"Other,Uses,Part,1,needed", "plain,Uses,,3,also"}},
        RuleCase{"ARowCellHoldingAWikilinkLinksTheRow", "{tables: [{under_heading: Owners, label: Task}]}",
                 "# Owners\n| task | owner |\n|---|---|\n| t1 | [[b]] |\n| t2 | nobody |\n",
                 "MATCH (t:Task) OPTIONAL MATCH (t)-[:OWNER]->(o) RETURN t.concept_id, o.concept_id, labels(o)[0] "
                 "ORDER BY t.concept_id",
                 {"n~t1,b,Concept", "n~t2,,"}},
        RuleCase{"HeadingsThatReadAsSymbolsBecomeKeyedNodes",
                 "{sections: {}, key_from_heading: {when_matches: '^pkg[.]', under_label: Note}}",
                 "# pkg.mod.func(a, b) \u2192 int\n# pkg.value\n# other.name()\n# plain\n",
                 "MATCH (k:ApiSymbol) RETURN k.concept_id, k.qualified_name, k.signature ORDER BY k.concept_id",
                 {"\"n#pkg.mod.func(a, b) \u2192 int\",pkg.mod.func,\"(a, b) \u2192 int\"", "n#pkg.value,pkg.value,"}}),
    [](const auto& info) { return info.param.name; });

TEST(VaultStructure, InheritedPropertiesEmbedTextAndDeclaredTypesReachEveryConstruct) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml",
                         "tessel_vault: 1\n"
                         "types: {Section: {level: string, ghost: int}}\n"
                         "structure:\n"
                         "  sections: {}\n"
                         "  chunks: {}\n"
                         "  inherit: [status, owner]\n"
                         "  embed_text: \"{title}: {heading_path} [{section_title}] {text}\"\n");
  // `lead` stands before the first heading and `Install` has no text of its own, so two chunks are
  // expected. The one for `lead` has no heading to fill in, which turns the template into `Guide:
  // [] lead` with two spaces. `status` is listed for inheritance but missing from the note, so it
  // stays null on the chunks.
  test_support::put_note(vault / "a.md", "---\ntitle: Guide\nowner: ann\n---\nlead\n\n# Install\n## Linux\nRun it.\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  EXPECT_EQ(test_support::query_rows(*saved.graph,
                                     "MATCH (c:Chunk) RETURN c.concept_id, c.owner, c.status IS NULL, c.embed_text "
                                     "ORDER BY c.concept_id"),
            (std::vector<std::string>{"a#Install#Linux~chunk1,ann,true,Guide: Install > Linux [Linux] Run it.",
                                      "a~chunk1,ann,true,Guide:  [] lead"}));
  // The declared type applies to the section rows; declaring the label removes all its pairs from the warnings.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (s:Section {title: 'Linux'}) RETURN s.level + '!'"),
            (std::vector<std::string>{"2!"}));
  for (const std::string& warning : saved.report.warnings) EXPECT_EQ(warning.find("types.Section"), std::string::npos) << warning;
}

TEST(VaultStructure, RulesThatProduceNothingAndDuplicatePathsAreWarned) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml",
                         "tessel_vault: 1\n"
                         "structure:\n"
                         "  sections: {}\n"
                         "  callouts: {label: Aside}\n"
                         "  tables:\n"
                         "    - {under_heading: Params, label: Param}\n"
                         "    - {under_heading: Links, edges: true, edge: CALLS}\n");
  // Both `Setup` headings lie under `Top` and so share the path `Top#Setup`. No callout or table
  // is written, which leaves three of the four declared rules without a result.
  test_support::put_note(vault / "a.md",
                         "---\ntitle: A\n---\n# Top\n## Setup\n## Setup\n<!-- tessel chunk -->\n\n- item\n  <!-- tessel chunk -->\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // An idle rule is named by what it would have made: the label for callouts and node tables, the
  // edge type for edge tables.
  const std::vector<std::string> expected{
      "a.md: duplicate heading path `Top#Setup`: a link cannot reach the second one, which takes the id "
      "`#Top#Setup~2` \u2014 give it a `^block-id` (VAULT.md \u00a75.7)",
      "`vault.yaml` declares a `structure:` rule for `Aside`, but no note's body produced one",
      "`vault.yaml` declares a `structure:` rule for `Param`, but no note's body produced one",
      "`vault.yaml` declares an edge table for `CALLS`, but no note's body produced one"};
  expect_warnings(saved.report, expected);
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (s:Section) RETURN s.concept_id ORDER BY s.concept_id"),
            (std::vector<std::string>{"a#Top", "a#Top#Setup", "a#Top#Setup~2"}));
}

TEST(VaultStructure, TableFindingsAreWarnedWithTheHeadingTheyUnder) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml",
                         "tessel_vault: 1\n"
                         "structure:\n"
                         "  tables:\n"
                         "    - {under_heading: Keys, label: Entry, key_column: id}\n"
                         "    - {under_heading: Uses, edges: true, edge: USES}\n"
                         "    - {under_heading: Refs, edges: true, edge: REFS}\n");
  // The `Keys` table has no `id` column, so `k` serves as key: row 1 becomes `a~x`, row 2 has an
  // empty key and becomes `a~row2`, and row 3 repeats `x` and becomes `a~row3`. The cell `nobody`
  // is plain text under a column not taken as a target, so `Uses` yields no edge. In `Refs` the
  // wikilink marks `to` as the target column.
  test_support::put_note(vault / "a.md",
                         "---\ntitle: A\n---\n# Keys\n| k | v |\n|---|---|\n| x | 1 |\n|  | 2 |\n| x | 3 |\n"
                         "# Uses\n| who |\n|---|\n| nobody |\n"
                         "# Refs\n| to | section |\n|---|---|\n| [[b]] | s |\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  const std::vector<std::string> expected{
      "a.md: table under `Keys` has no column `id`; its rows key on the first column",
      "a.md: table under `Keys` has an empty key in row 2; it keys on its position instead (`~row2`)",
      "a.md: table under `Keys` repeats the key `x`; row 3 keys on its position instead (`~row3`)",
      "a.md: edge table under `Uses` names no target column: declare `key_column:`, or write the targets as "
      "`[[wikilinks]]`",
      "a.md: edge table under `Refs` has a column `section`, which is the edge property the link itself carries; the "
      "column is dropped",
      "`vault.yaml` declares an edge table for `USES`, but no note's body produced one"};
  expect_warnings(saved.report, expected);
  // The search respects case, so the warning about the heading `Refs` does not count. One row of
  // that table became an edge, and its rule must not be reported as idle.
  EXPECT_EQ(std::ranges::count_if(saved.report.warnings, [](const std::string& w) { return w.find("REFS") != std::string::npos; }), 0);
  // No sections are declared, so the keys hang directly off the note's id, without `#Keys`.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (e:Entry) RETURN e.concept_id ORDER BY e.concept_id"),
            (std::vector<std::string>{"a~row2", "a~row3", "a~x"}));
  // `section` reads `Refs`, the heading over the table, and not the cell value `s` from the
  // dropped column. The vault has no `b.md`, yet the link keeps its row and properties.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH ()-[l:REFS]->(t) RETURN t.concept_id, l.section, l.row"),
            (std::vector<std::string>{"b,Refs,1"}));
}

TEST(VaultStructure, AChunkDirectiveInsideAListIsWarnedAndDoesNotSplit) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nstructure: {chunks: {}}\n");
  // The two spaces before the directive make it part of the first item, so the list stays whole
  // and the count below is one chunk.
  test_support::put_note(vault / "a.md", "---\ntitle: A\n---\n- one\n\n  <!-- tessel chunk -->\n- two\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  EXPECT_NE(std::ranges::find(saved.report.warnings,
                              "a.md: `<!-- tessel chunk -->` inside a list has no chunk to split (VAULT.md \u00a77.1)"),
            saved.report.warnings.end());
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (c:Chunk) RETURN count(c)"), (std::vector<std::string>{"1"}));
}

TEST(VaultStructure, AnOversizedLineIsSplitOnCharacterBoundariesAndCounted) {
  tessel::testing::TempDir vault;
  // The word limit lies far above the 2000 words of the line, which leaves the character limit as
  // the one that cuts.
  test_support::put_note(vault / ".tessel" / "vault.yaml",
                         "tessel_vault: 1\nstructure: {chunks: {max_chars: 1000, max_words: 100000}}\n");
  // Each word with its space takes 5 bytes in UTF-8, so the loop ends at exactly 10000 bytes.
  std::string line;
  while (line.size() < 10000) line += "ab\u00e9 ";  // a two-byte letter in every word
  test_support::put_note(vault / "a.md", "---\ntitle: A\n---\n" + line + "\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  const std::vector<std::string> counts = test_support::query_rows(*saved.graph, "MATCH (c:Chunk) RETURN count(c)");
  ASSERT_EQ(counts.size(), 1u);
  const std::uint64_t chunks = std::stoull(counts[0]);
  // At most 200 words fit in 1000 bytes, 999 without the last space, so 2000 words need at least
  // 10 chunks.
  EXPECT_GE(chunks, 10u);
  // The text is a single line with no paragraph break to use, so each cut between two chunks
  // counts as forced: ten chunks would mean nine.
  EXPECT_EQ(saved.report.forced_chunk_splits, chunks - 1);
  // size() counts bytes; a piece cut inside the two-byte letter would not be valid UTF-8 and fail the query.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (c:Chunk) WHERE size(c.text) > 1000 RETURN count(c)"),
            (std::vector<std::string>{"0"}));
  std::string joined;
  // Sorting by ordinal keeps the text order; sorted by id, `~chunk10` would come before `~chunk2`.
  // The words hold no comma, so the rows come back unquoted and can be joined as they are.
  for (const std::string& row : test_support::query_rows(*saved.graph, "MATCH (c:Chunk) RETURN c.text ORDER BY c.ordinal")) {
    joined += row;
  }
  std::string expected = line;
  // A space at a cut may belong to neither chunk, so spaces are left out on both sides and only
  // the letters and their order are compared.
  std::erase(expected, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(joined, expected);
}

TEST(VaultStructure, ALinkAnchorReachesTheSectionOrBlockItNames) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nstructure: {sections: {}, chunks: {}}\n");
  test_support::put_note(vault / "a.md", "---\ntitle: A\n---\n# Intro\nfirst ^blk\n## Deep Part\ntext\n");
  // `intro` finds the heading `Intro` despite its case, and `Deep Part` is found without naming
  // its parent, though the section's id holds the full path. `^blk` reaches the chunk made for the
  // anchored paragraph. `missing` falls back to the note itself and is reported.
  test_support::put_note(vault / "b.md",
                         "---\ntitle: B\n---\nSee [[a#intro]], [[a#Deep Part]], [[a#^blk]] and [[a#missing]].\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // The edge keeps the anchor as the link wrote it, even where the heading differs in case or does
  // not exist. The sort goes by character code, so `D` comes before `^` and `^` before `i`.
  EXPECT_EQ(test_support::query_rows(*saved.graph,
                                     "MATCH ({concept_id: 'b'})-[l:LINKS_TO]->(t) RETURN labels(t)[0], "
                                     "t.concept_id, l.anchor ORDER BY l.anchor"),
            (std::vector<std::string>{"Section,a#Intro#Deep Part,Deep Part", "Chunk,a#^blk,^blk",
                                      "Section,a#Intro,intro", "Note,a,missing"}));
  EXPECT_NE(std::ranges::find(saved.report.warnings,
                              "b.md: `#missing` names no heading or block id in `a`; the link resolved to the note"),
            saved.report.warnings.end());
}

TEST(VaultStructure, CalloutsNestedPastTheCeilingStayInTheTextOfTheirHolder) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nstructure: {callouts: {label: Aside}}\n");
  std::string text = "---\ntitle: A\n---\n";
  std::string prefix;
  for (int level = 0; level < 70; ++level) {
    // Each line lies one quotation deeper than the one before and opens its own callout, so level
    // 0 has one mark and level 69 has seventy.
    prefix += "> ";
    text += prefix + "[!note] level " + std::to_string(level) + "\n";
  }
  test_support::put_note(vault / "a.md", text);
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  expect_warnings(saved.report,
                  {"a.md: 6 callout(s) nested more than 64 quotations deep stay in the text of the callout that holds "
                   "them"});
  // Levels 0 to 63 become nodes, and levels 64 to 69 are the 6 in the warning. A holder repeats
  // the text of what it holds, so the outermost is the longest; the whole note is roughly 6200
  // bytes, well within the bound.
  EXPECT_EQ(test_support::query_rows(*saved.graph, "MATCH (c:Aside) RETURN count(c), max(size(c.text)) < 20000"),
            (std::vector<std::string>{"64,true"}));
  // The deepest derived callout keeps the ones below it in its text.
  EXPECT_EQ(test_support::query_rows(*saved.graph,
                                     "MATCH (c:Aside {title: 'level 63'}) RETURN c.text CONTAINS '[!note] level 69'"),
            (std::vector<std::string>{"true"}));
}

TEST(VaultStructure, WithoutAStructureSectionNothingIsDerived) {
  tessel::testing::TempDir vault;
  test_support::put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\ntypes: {Note: {x: int}}\n");
  // One word of 8000 characters offers no place to break, so chunking with a smaller limit would
  // raise the forced split count.
  test_support::put_note(vault / "a.md", "---\ntitle: A\nx: 1\n---\n# Intro\n" + std::string(8000, 'z') + "\n");
  // The heading `nowhere` does not exist in `a`, but without derived sections the anchor goes
  // unchecked, so no warning may mention it.
  test_support::put_note(vault / "b.md", "---\ntitle: B\n---\n[[a#nowhere]]\n");
  const test_support::SavedVault saved = test_support::build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  EXPECT_EQ(saved.report.forced_chunk_splits, 0u);
  // The whole map is compared, so a section or chunk node under its own label would fail this.
  EXPECT_EQ(saved.report.nodes, (std::map<std::string, std::uint64_t>{{"Note", 2}}));
  for (const std::string& warning : saved.report.warnings) EXPECT_EQ(warning.find("nowhere"), std::string::npos) << warning;
}

}  // namespace
}  // namespace vantrel::ingest::vault
