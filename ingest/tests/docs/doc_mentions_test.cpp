/*
 * Checks how symbol names in document text become MENTIONS edges. Each LinkDocMentions case puts
 * one document beside the symbols of symbol_graph(), runs link_doc_mentions and compares the
 * graph's edges and the returned count with the expected targets. The cases pin down the matching
 * rules: an exact id links, a qualified path may match the end of one id, a bare name does not
 * reach a method, and a tie links nothing.
 */
#include "docs/doc_mentions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/doc_graph_fixture.hpp"

namespace vantrel::ingest::docs {
namespace {

using testing::add_labelled;
using testing::DirGraph;
using testing::edge_lines;

TEST(SplitSymbolPath, SplitsAtDoubleColonsThenDotsKeepingEmptySegments) {
  // The four colons are two separators with nothing between them, hence the empty segment. In the
  // next case both kinds of separator end up in one flat list.
  EXPECT_EQ(split_symbol_path("a::::b"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(split_symbol_path("pkg.mod::Type.method"), (std::vector<std::string_view>{"pkg", "mod", "Type", "method"}));
  EXPECT_EQ(split_symbol_path("single"), (std::vector<std::string_view>{"single"}));
}

// The symbols every mention case is resolved against.
DirGraph symbol_graph() {
  // The cases depend on which names repeat here. A second free function named parse, for example,
  // would leave a bare parse as undecided as shared_name, so a new symbol can change the result of
  // existing cases.
  DirGraph graph = DirGraph::new_empty();
  add_labelled(graph, "Class", {{"pkg.Parser", "Parser"}, {"pkg.Widget", "Widget"}, {"Config", "Config"}});
  add_labelled(graph, "Function",
               {
                   {"pkg.Parser.parse", "parse"},  // a method: its owner is a Class
                   {"tools.parse", "parse"},       // a free function of the same name
                   {"pkg.Widget.draw", "draw"},
                   {"pkg.Widget.resize", "resize"},  // the only symbol named resize
                   {"Config::load", "load"},
                   {"run", "run"},
                   {"m.Run", "Run"},
                   {"m.id", "id"},
                   {"m._private", "_private"},
                   {"a.shared_name", "shared_name"},
                   {"b.shared_name", "shared_name"},
                   {"x.twin.tail", "tail"},
                   {"y.twin.tail", "tail"},
                   {"pkg.func", "func"},
                   {"a.b", "b"},
               });
  add_labelled(graph, "Doc", {{"doc", "doc"}});
  return graph;
}

struct MentionCase {
  const char* name;
  std::string text;
  DocFormat format;
  std::vector<std::string> targets;  // the MENTIONS edges' target ids, sorted
};
void PrintTo(const MentionCase& c, std::ostream* os) { *os << c.name; }

class LinkDocMentions : public ::testing::TestWithParam<MentionCase> {};

TEST_P(LinkDocMentions, ResolvesMentionsConservatively) {
  DirGraph graph = symbol_graph();
  DocRecord record;
  record.id = "doc";
  // The path ends in .md in the reST cases as well: format, not the path, decides how the text is
  // read.
  record.path = "doc.md";
  record.text = GetParam().text;
  record.format = GetParam().format;
  const std::vector<DocRecord> documents = {record};
  auto linked = link_doc_mentions(graph, documents);
  ASSERT_TRUE(linked.has_value()) << linked.error();
  std::vector<std::string> expected;
  // All lines share one prefix, so sorted targets give lines in the order edge_lines returns them.
  for (const std::string& target : GetParam().targets) expected.push_back("MENTIONS doc -> " + target);
  EXPECT_EQ(edge_lines(graph), expected);
  // The count is of edges, not of mentions: naming Widget twenty times returns 1.
  EXPECT_EQ(*linked, expected.size());
}

// run links because it is a whole id, while Run is only the name of m.Run and stays out.
// Parser.parse fits the end of pkg.Parser.parse alone; twin.tail fits both x.twin.tail and
// y.twin.tail, so neither is linked. Other.resize fits no id, but resize names one symbol and is
// taken, whereas a bare draw names only a method and is not. A ~~~ line closes a fence opened with
// backquotes, so Widget after it counts. In reST, a leading ~ and a trailing () are dropped, and
// single backquotes without a role are not read.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkDocMentions,
    ::testing::Values(
        MentionCase{
            "code_span_and_path_give_one_edge", "Call `Config::load()` first.", DocFormat::Markdown, {"Config::load"}},
        MentionCase{"span_starting_with_blank_or_digit", "` Widget` `9Widget` `...`", DocFormat::Markdown, {}},
        MentionCase{"common_names_never_by_name", "`Run` `id` `_private`", DocFormat::Markdown, {}},
        MentionCase{"exact_id_always_links",
                    "`pkg.Parser.parse` and `run` as ids",
                    DocFormat::Markdown,
                    {"pkg.Parser.parse", "run"}},
        MentionCase{"bare_name_prefers_the_free_function", "`parse`", DocFormat::Markdown, {"tools.parse"}},
        MentionCase{"method_only_name_links_nothing", "`draw`", DocFormat::Markdown, {}},
        MentionCase{"suffix_rule_picks_the_method", "`Parser.parse`", DocFormat::Markdown, {"pkg.Parser.parse"}},
        MentionCase{"unknown_qualifier_single_symbol", "`Other.resize`", DocFormat::Markdown, {"pkg.Widget.resize"}},
        MentionCase{"two_suffix_matches_undecided", "`twin.tail`", DocFormat::Markdown, {}},
        MentionCase{"ambiguous_free_functions", "`shared_name`", DocFormat::Markdown, {}},
        MentionCase{"fenced_lines_not_scanned", "```\n`func`\n~~~\n`Widget`\n", DocFormat::Markdown, {"pkg.Widget"}},
        MentionCase{"unclosed_fence_hides_rest", "~~~\n`Widget`\n", DocFormat::Markdown, {}},
        MentionCase{"twenty_mentions_one_edge",
                    "`Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget`\n"
                    "`Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget` `Widget`",
                    DocFormat::Markdown,
                    {"pkg.Widget"}},
        MentionCase{"rst_role_with_tilde", ":py:meth:`~pkg.Widget.draw`", DocFormat::Rst, {"pkg.Widget.draw"}},
        MentionCase{"rst_role_explicit_target", ":class:`Widget <pkg.Widget>`", DocFormat::Rst, {"pkg.Widget"}},
        MentionCase{"rst_roles_that_name_no_symbol", ":ref:`Widget` :struct:`Widget`", DocFormat::Rst, {}},
        MentionCase{"rst_inline_literal", "``pkg.func()``", DocFormat::Rst, {"pkg.func"}},
        MentionCase{"rst_role_stops_at_parenthesis", ":func:`a.b()`", DocFormat::Rst, {"a.b"}},
        MentionCase{"rst_markdown_span_not_read", "`Widget`", DocFormat::Rst, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkDocMentionsEmpty, NoSymbolNodesGivesZeroAndNoDocumentsGivesNoEdges) {
  // A graph without symbols and a call without documents are both successes that count 0.
  DirGraph bare = DirGraph::new_empty();
  add_labelled(bare, "Doc", {{"doc", "doc"}});
  DocRecord record;
  record.id = "doc";
  record.text = "`Widget`";
  auto none = link_doc_mentions(bare, std::vector<DocRecord>{record});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, 0u);

  DirGraph graph = symbol_graph();
  auto empty = link_doc_mentions(graph, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, 0u);
  EXPECT_TRUE(edge_lines(graph).empty());
}

}  // namespace
}  // namespace vantrel::ingest::docs
