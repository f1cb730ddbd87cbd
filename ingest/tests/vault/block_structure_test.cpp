/*
 * Tests what parse_note_blocks reports for Markdown note bodies: headings with their sections,
 * typed blocks, inline code spans and warnings. Most tests parse a literal body and read the
 * returned structure, whose positions are byte offsets into that body. slice turns a pair of
 * offsets back into text, so the expected values can be read as source. The last test covers two
 * small helpers, for repeated keys and for target labels.
 */
#include "vault/block_structure.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

BlockStructure parse_body(std::string_view body) { return parse_note_blocks(body, test_support::shared_patterns()); }

// The range is half-open. end must not be below start, because the unsigned difference would wrap
// and the slice would run to the end of the body. The result is a view, so the body has to outlive
// it.
std::string_view slice(std::string_view body, std::size_t start, std::size_t end) { return body.substr(start, end - start); }

// text is the heading as written after its marker, while title is the same without a closing run
// of hashes.
struct HeadingCase {
  const char* name;
  const char* line;
  const char* title;
  const char* text;
  int level;
};
void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

class HeadingText : public ::testing::TestWithParam<HeadingCase> {};

// The closing run counts only after a blank: "# Title #" gives the title Title and the text "Title
// #", but "# C#" keeps its hash in both.
TEST_P(HeadingText, TitleDropsOnlyAClosingRunAfterABlank) {
  const BlockStructure structure = parse_body(GetParam().line);
  ASSERT_EQ(structure.headings.size(), 1u);
  EXPECT_EQ(structure.headings[0].title, GetParam().title);
  EXPECT_EQ(structure.headings[0].text, GetParam().text);
  EXPECT_EQ(structure.headings[0].level, GetParam().level);
}

// "# ###" shows the edge of the rule: the run follows the blank after the opening marker, so it
// closes the heading and leaves an empty title. For underlined headings, === gives level 1 and ---
// level 2, and a paragraph of two lines contributes just its first line, One.
INSTANTIATE_TEST_SUITE_P(Cases, HeadingText,
                         ::testing::Values(HeadingCase{"closing_hash", "# Title #\n", "Title", "Title #", 1},
                                           HeadingCase{"c_sharp", "# C#\n", "C#", "C#", 1},
                                           HeadingCase{"only_hashes", "# ###\n", "", "###", 1},
                                           HeadingCase{"setext", "Title\n===\n", "Title", "Title", 1},
                                           // Definitions above a setext heading are no part of its text.
                                           HeadingCase{"setext_after_definition", "[x]: /url\nTitle\n===\n", "Title",
                                                       "Title", 1},
                                           HeadingCase{"setext_after_definitions", "[x]: /u\n[y]:\n  /v\nSub\n---\n",
                                                       "Sub", "Sub", 2},
                                           HeadingCase{"setext_two_lines", "One\nTwo\n===\n", "One", "One", 1},
                                           HeadingCase{"level_three", "### Deep ##\n", "Deep", "Deep ##", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// In this body A starts at 0, B at 10 and C at 21, and the size is 30. B has a lower rank than A,
// so the section of A runs past it to 21, where the section of B ends too; C has no heading after
// it and ends at 30.
TEST(BlockStructure, SectionsEndAtTheNextHeadingOfTheSameOrHigherRank) {
  const std::string body = "## A\ntext\n### B\nmore\n## C\nend\n";
  const BlockStructure structure = parse_body(body);
  ASSERT_EQ(structure.headings.size(), 3u);
  // std::tie makes a tuple of references, so a, b and c name the headings in place without copying
  // them.
  const auto& [a, b, c] = std::tie(structure.headings[0], structure.headings[1], structure.headings[2]);
  EXPECT_EQ(b.section_end, c.start);
  EXPECT_EQ(a.section_end, c.start);
  EXPECT_EQ(c.section_end, body.size());
  EXPECT_EQ(b.path, (std::vector<std::string>{"A", "B"}));
  // C has the same rank as A, so it replaces A in the path instead of nesting below it.
  EXPECT_EQ(c.path, (std::vector<std::string>{"C"}));
  EXPECT_EQ(slice(body, b.start, b.line_end), "### B");
  // The paragraph "more" opened under B.
  ASSERT_EQ(structure.blocks.size(), 3u);
  // heading is an index into structure.headings; 1 is B.
  EXPECT_EQ(structure.blocks[1].heading, 1u);
  EXPECT_EQ(slice(body, structure.blocks[1].start, structure.blocks[1].end), "more");
}

TEST(BlockStructure, CalloutsAreQuotationsWhoseFirstLineCarriesTheMarker) {
  const std::string body = "> [!Warning]- Careful\n> text\n\n> [!note]\n\n> plain quote\n> [!tip] late\n";
  const BlockStructure structure = parse_body(body);
  ASSERT_GE(structure.blocks.size(), 3u);
  // The block list may also hold the paragraphs inside the quotations, so only the outer kinds are
  // collected. The pointers stay valid because structure is const and outlives them.
  std::vector<const NoteBlock*> quotes;
  for (const NoteBlock& block : structure.blocks) {
    if (block.kind == BlockKind::Callout || block.kind == BlockKind::Quotation) quotes.push_back(&block);
  }
  ASSERT_EQ(quotes.size(), 3u);
  // The kind is asserted first because std::get throws when the variant holds another type.
  ASSERT_EQ(quotes[0]->kind, BlockKind::Callout);
  const auto& warning = std::get<CalloutData>(quotes[0]->data);
  // The kind is lowercased: the source says Warning.
  EXPECT_EQ(warning.callout_kind, "warning");
  EXPECT_EQ(warning.fold, '-');
  EXPECT_EQ(warning.title, "Careful");
  // The body starts on the line after the marker and keeps its leading "> ", since the offsets
  // point into the raw source.
  EXPECT_EQ(slice(body, warning.body_start, warning.body_end), "> text");
  ASSERT_EQ(quotes[1]->kind, BlockKind::Callout);
  const auto& note = std::get<CalloutData>(quotes[1]->data);
  EXPECT_EQ(note.callout_kind, "note");
  // Nothing follows the marker of this callout, so fold and title are absent rather than empty.
  EXPECT_FALSE(note.fold.has_value());
  EXPECT_FALSE(note.title.has_value());
  EXPECT_EQ(quotes[2]->kind, BlockKind::Quotation);  // a marker on the second line does not count
}

TEST(BlockStructure, FencedCodeKeepsTheFirstWordOfItsInfoString) {
  const std::string body = "```python linenums\nx = 1\n```\n\n```\n```\n\n    indented\n";
  const BlockStructure structure = parse_body(body);
  ASSERT_EQ(structure.blocks.size(), 3u);
  ASSERT_EQ(structure.blocks[0].kind, BlockKind::FencedCode);
  const auto& python = std::get<FencedCodeData>(structure.blocks[0].data);
  EXPECT_EQ(python.lang, "python");
  // The code range leaves out the fence lines and the line break before the closing fence.
  EXPECT_EQ(slice(body, python.code_start, python.code_end), "x = 1");
  const auto& empty = std::get<FencedCodeData>(structure.blocks[1].data);
  EXPECT_FALSE(empty.lang.has_value());
  // A fence without content puts both offsets at the end of the block, so slicing them gives empty
  // text.
  EXPECT_EQ(empty.code_start, structure.blocks[1].end);
  EXPECT_EQ(empty.code_end, structure.blocks[1].end);
  EXPECT_EQ(structure.blocks[2].kind, BlockKind::IndentedCode);
}

TEST(BlockStructure, NestedListsAreSublistsAndTheirParagraphsNameTheListBlock) {
  const std::string body = "3. a\n4. b\n   - inner\n   > quoted\n";
  const BlockStructure structure = parse_body(body);
  // The projection compares the kind of each block, so this finds the first list in block order.
  const auto list = std::ranges::find(structure.blocks, BlockKind::List, &NoteBlock::kind);
  ASSERT_NE(list, structure.blocks.end());
  const std::size_t list_index = static_cast<std::size_t>(list - structure.blocks.begin());
  const auto& data = std::get<ListData>(list->data);
  EXPECT_TRUE(data.ordered);
  // The number comes from the first marker, 3, and is not reset to 1.
  EXPECT_EQ(data.start_number, 3u);
  ASSERT_EQ(data.items.size(), 2u);
  ASSERT_TRUE(data.items[0].text.has_value());
  EXPECT_EQ(slice(body, data.items[0].text->start, data.items[0].text->end), "a");
  // The inner list is stored under item 4 and not as a block of its own, which is why the loop
  // below must count exactly one List block.
  ASSERT_EQ(data.items[1].sublists.size(), 1u);
  EXPECT_FALSE(data.items[1].sublists[0].ordered);
  std::size_t lists = 0;
  for (const NoteBlock& block : structure.blocks) {
    if (block.kind == BlockKind::List) ++lists;
    // Blocks are told apart by address. Everything but the list itself sits inside it and must
    // name a parent.
    if (&block != &*list) {
      EXPECT_TRUE(block.parent.has_value()) << slice(body, block.start, block.end);
    }
    if (block.kind == BlockKind::Quotation) {
      // The parent is the position of the list in structure.blocks, although the quotation is
      // written under its second item.
      EXPECT_EQ(block.parent, list_index);
    }
  }
  EXPECT_EQ(lists, 1u);
}

TEST(BlockStructure, TablesKeepTrimmedCellsAndInlineCodeIsFoundEverywhere) {
  const std::string body = "| a | `b` |\n|---|---|\n|  c  | d |\n| e | f |\n\n- item `x`\n\n```\n`not a span`\n```\n";
  const BlockStructure structure = parse_body(body);
  const auto table = std::ranges::find(structure.blocks, BlockKind::Table, &NoteBlock::kind);
  ASSERT_NE(table, structure.blocks.end());
  const auto& data = std::get<TableData>(table->data);
  ASSERT_EQ(data.header.size(), 2u);
  EXPECT_EQ(data.header[0].text, "a");
  // The delimiter row |---|---| is not counted among the rows.
  ASSERT_EQ(data.rows.size(), 2u);
  EXPECT_EQ(data.rows[0][0].text, "c");
  // The offsets are trimmed as well as the text: the cell is written with two blanks on either
  // side, yet its range covers only the c.
  EXPECT_EQ(slice(body, data.rows[0][0].start, data.rows[0][0].end), "c");
  std::vector<std::string> spans;
  for (const Span& span : structure.code_spans) spans.emplace_back(slice(body, span.start, span.end));
  // Spans include their backticks and come in source order, from a table header and from a list
  // item. The backticks inside the fence are code text and yield none.
  EXPECT_EQ(spans, (std::vector<std::string>{"`b`", "`x`"}));
}

// A table may begin right below a paragraph's last line, without a blank line between them: the paragraph
// holds the lines above the header row, the table starts at that row, and the paragraph's code spans are where
// they are written, inside containers too.
struct CutParagraphCase {
  const char* name;
  std::string body;
  std::string paragraph;
  std::string table_first_line;
  // Expected spans of the whole body, not only of the paragraph: after_a_heading also lists `d`
  // from a table cell.
  std::vector<std::string> code_spans;
};
void PrintTo(const CutParagraphCase& c, std::ostream* os) { *os << c.name; }
class ParagraphAboveATable : public ::testing::TestWithParam<CutParagraphCase> {};

TEST_P(ParagraphAboveATable, KeepsItsOwnLines) {
  const std::string& body = GetParam().body;
  const BlockStructure structure = parse_body(body);
  // Each body has one paragraph above its first table, so the first match of either kind is the
  // one under test, even within a list item or quotation.
  const auto paragraph = std::ranges::find(structure.blocks, BlockKind::Paragraph, &NoteBlock::kind);
  const auto table = std::ranges::find(structure.blocks, BlockKind::Table, &NoteBlock::kind);
  ASSERT_NE(paragraph, structure.blocks.end());
  ASSERT_NE(table, structure.blocks.end());
  EXPECT_EQ(slice(body, paragraph->start, paragraph->end), GetParam().paragraph);
  const std::string_view table_text = slice(body, table->start, table->end);
  // If the table text has no line break, find returns npos and substr keeps all of it.
  EXPECT_EQ(table_text.substr(0, table_text.find('\n')), GetParam().table_first_line);
  std::vector<std::string> spans;
  for (const Span& span : structure.code_spans) spans.emplace_back(slice(body, span.start, span.end));
  EXPECT_EQ(spans, GetParam().code_spans);
}

// Expected paragraphs are raw slices. Inside a container the second line therefore keeps its
// prefix, as in "> `b` q2", while the first begins after the marker. Blanks at the end of the last
// line are dropped, but the indentation in front of "two" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParagraphAboveATable,
    ::testing::Values(
        CutParagraphCase{"one_line", "Intro [[x]] text\n| a | b |\n|---|---|\n| c | d |\n", "Intro [[x]] text",
                         "| a | b |", {}},
        CutParagraphCase{"two_lines_with_code", "Intro `a` x\nsec `b`\n| a | b |\n|---|---|\n",
                         "Intro `a` x\nsec `b`", "| a | b |", {"`a`", "`b`"}},
        CutParagraphCase{"after_a_heading", "# T\n\nOne `c`\nTwo\n| h |\n|---|\n| `d` |\n", "One `c`\nTwo", "| h |",
                         {"`c`", "`d`"}},
        CutParagraphCase{"in_a_list_item", "- item `a`\n  sec `b`\n  | a |\n  |---|\n  | c |\n",
                         "item `a`\n  sec `b`", "| a |", {"`a`", "`b`"}},
        CutParagraphCase{"indented_line_with_trailing_spaces", "One\n  two `x`   \n| a |\n|---|\n", "One\n  two `x`",
                         "| a |", {"`x`"}},
        CutParagraphCase{"in_a_quotation", "> q1 `a`\n> `b` q2\n> | a |\n> |---|\n", "q1 `a`\n> `b` q2", "| a |",
                         {"`a`", "`b`"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One line opens 5000 lists and the next 5000 quotations. The parser has to return, report the
// limit and stop nesting lists at it.
TEST(BlockStructure, HostileNestingIsBoundedAndReported) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "- ";
  body += "x\n";
  for (int i = 0; i < 5000; ++i) body += ">";
  body += " deep\n";
  const BlockStructure structure = parse_body(body);
  ASSERT_FALSE(structure.warnings.empty());
  EXPECT_EQ(structure.warnings[0], "lists nested deeper than 64 levels are read as prose");
  std::size_t depth = 0;
  const auto list = std::ranges::find(structure.blocks, BlockKind::List, &NoteBlock::kind);
  ASSERT_NE(list, structure.blocks.end());
  // Follows the first sublist of the first item downwards. Both emptiness checks come before the
  // step that indexes, so the walk ends at the innermost list.
  for (const ListData* data = &std::get<ListData>(list->data); !data->items.empty() && !data->items[0].sublists.empty();
       data = &data->items[0].sublists[0]) {
    ++depth;
  }
  // depth counts steps between lists, not lists: 64 nested lists take 63 steps, hence the added
  // one.
  EXPECT_EQ(depth + 1, kMaxListNesting);
}

// The map carries the count from call to call. The first use returns the key unchanged with false,
// the second intro~2 and the third intro~3, both with true for a repeat.
TEST(BlockStructure, KeysRepeatWithATildeCount) {
  std::map<std::string, std::size_t> counts;
  EXPECT_EQ(unique_key_with_tilde(counts, "intro"), std::pair(std::string("intro"), false));
  EXPECT_EQ(unique_key_with_tilde(counts, "intro"), std::pair(std::string("intro~2"), true));
  EXPECT_EQ(unique_key_with_tilde(counts, "intro"), std::pair(std::string("intro~3"), true));
  // A target without an entry in the map falls back to Concept.
  EXPECT_EQ(label_for_target({}, "x"), "Concept");
  EXPECT_EQ(label_for_target({{"x", "Person"}}, "x"), "Person");
}

}  // namespace
}  // namespace vantrel::ingest::vault
