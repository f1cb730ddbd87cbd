#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <memory>
#include <string>

#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/parsed_source.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest {
namespace {

using Parsed = testing::ParsedSource;

TEST(NodeText, InvalidUtf8GivesEmptyText) {
  Parsed valid(Grammar::Python, "x = 'caf\xC3\xA9'\n");
  EXPECT_EQ(node_text(valid.find("string"), valid.source), "'caf\xC3\xA9'");
  Parsed invalid(Grammar::Python, "x = '\xff'\n");
  EXPECT_EQ(node_text(invalid.find("string"), invalid.source), "");
  EXPECT_THROW(node_text(valid.root(), "x"), std::logic_error);
}

TEST(NodeText, ChildTextUnbracketed) {
  Parsed generic(Grammar::TypeScript, "function f< T >() {}\nfunction g<>() {}\n");
  const TSNode f = generic.find("function_declaration");
  EXPECT_EQ(child_text_unbracketed(f, generic.source, "type_parameters"), "T");
  EXPECT_EQ(child_text_unbracketed(f, generic.source, "missing_kind"), std::nullopt);
  EXPECT_EQ(child_text_unbracketed(f, generic.source, "identifier"), "f");
}

TEST(ComplexityMetrics, NestedDefinitionsAreSkipped) {
  Parsed parsed(Grammar::Python,
                "def f():\n"
                "    for x in y:\n"
                "        if x:\n"
                "            pass\n"
                "    def g():\n"
                "        if z:\n"
                "            pass\n");
  const std::string_view branches[] = {"for_statement", "if_statement"};
  const std::string_view nested[] = {"function_definition"};
  const ComplexityMetrics metrics = complexity_metrics(parsed.find("block"), branches, nested);
  EXPECT_EQ(metrics.branch_count, 2u);
  EXPECT_EQ(metrics.max_nesting, 2u);
  // The body itself is walked even when its own kind is a nested-definition kind.
  const ComplexityMetrics whole = complexity_metrics(parsed.find("function_definition"), branches, nested);
  EXPECT_EQ(whole.branch_count, 2u);
}

// A count kept along a walk that also goes below the nested definitions (as the walk of a body's calls does)
// counts what complexity_metrics counts: the branches of a nested definition are its own.
TEST(ComplexityMetrics, CountKeptAlongAWalkBelowNestedDefinitions) {
  Parsed parsed(Grammar::Python,
                "def f():\n"
                "    for x in y:\n"
                "        def g():\n"
                "            if z:\n"
                "                while w:\n"
                "                    pass\n"
                "        if x:\n"
                "            pass\n"
                "    if v:\n"
                "        pass\n");
  const std::string_view branches[] = {"for_statement", "if_statement", "while_statement"};
  const std::string_view nested[] = {"function_definition"};
  const TSNode body = parsed.find("block");
  ComplexityCount count(body, branches, nested);
  walk_subtree(
      body,
      [&](TSNode node) {
        count.enter(node, true);
        return true;
      },
      [&](TSNode node) { count.leave(node); });
  EXPECT_EQ(count.metrics().branch_count, 3u);
  EXPECT_EQ(count.metrics().max_nesting, 2u);
  const ComplexityMetrics alone = complexity_metrics(body, branches, nested);
  EXPECT_EQ(alone.branch_count, 3u);
  EXPECT_EQ(alone.max_nesting, 2u);
}

TEST(Annotations, CollectedFromCommentNodesInDocumentOrder) {
  Parsed parsed(Grammar::Rust,
                "// todo: fix this\n"
                "fn f() {\n"
                "    /* FIXME */ let s = \"TODO not a comment\";\n"
                "    /*\n"
                "       first\n"
                "       HACK ok\n"
                "     */\n"
                "}\n"
                "// TODOS are not markers, nor is XTODO\n");
  const std::string_view kinds[] = {"line_comment", "block_comment"};
  const auto annotations = collect_annotations(parsed.root(), parsed.source, kinds);
  ASSERT_TRUE(annotations.has_value());
  const std::vector<Annotation> expected = {{"TODO", "fix this", 1}, {"FIXME", "", 3}, {"HACK", "ok", 6}};
  EXPECT_EQ(*annotations, expected);
  Parsed quiet(Grammar::Rust, "// nothing to see\nfn f() {}\n");
  EXPECT_EQ(collect_annotations(quiet.root(), quiet.source, kinds), std::nullopt);
}

// Only the subtrees whose bytes hold a keyword are searched for comments; the pattern's Unicode case folding
// also takes LONG S for `s` and KELVIN SIGN for `k`, which no ASCII keyword search finds.
TEST(Annotations, CommentsDeepInTheTreeAndUnicodeCaseVariantsAreFound) {
  Parsed parsed(Grammar::C,
                "int f(int x) {\n"
                "  if (x) {\n"
                "    while (x) { /* \xC5\xBF" "afety: long s */ x--; }\n"
                "  }\n"
                "  return x; // hac\xE2\x84\xAA: kelvin\n"
                "}\n"
                "// note: plain\n");
  const std::string_view kinds[] = {"comment"};
  const auto annotations = collect_annotations(parsed.root(), parsed.source, kinds);
  ASSERT_TRUE(annotations.has_value());
  const std::vector<Annotation> expected = {
      {"\xC5\xBF" "AFETY", "long s", 3}, {"HAC\xE2\x84\xAA", "kelvin", 5}, {"NOTE", "plain", 7}};
  EXPECT_EQ(*annotations, expected);
}

struct CommentLinesCase {
  const char* name;
  const char* source;  // C
  std::vector<Annotation> expected;
};

void PrintTo(const CommentLinesCase& c, std::ostream* os) { *os << c.name; }

class AnnotationLines : public ::testing::TestWithParam<CommentLinesCase> {};

// The lines of a comment are read as the comment's own line split gives them, wherever its keywords stand:
// lines without one between those with one still count, a keyword that does not open its line leaves the
// line to the others on it, and CRLF lines and a last line without a line feed count like the others.
TEST_P(AnnotationLines, NumberedAsTheCommentSplitsThem) {
  Parsed parsed(Grammar::C, GetParam().source);
  const std::string_view kinds[] = {"comment"};
  const auto annotations = collect_annotations(parsed.root(), parsed.source, kinds);
  EXPECT_EQ(annotations.value_or(std::vector<Annotation>{}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AnnotationLines,
    ::testing::Values(
        CommentLinesCase{"crlf_lines_between",
                         "int x;\r\n/*\r\n * first\r\n * note x note\r\n *\r\n * todo: y\r\n */\r\nint y;\r\n",
                         {{"NOTE", "x note", 4}, {"TODO", "y", 6}}},
        CommentLinesCase{"keyword_not_opening_then_one_opening",
                         "/* see the note, bug or hack\n   FIXME later\n   and xxx */\nint x;\n",
                         {{"FIXME", "later", 2}}},
        CommentLinesCase{"many_comments_and_code_lines",
                         "// plain\nint a; // WARNING: w\n\n\n/*\n\n\n  Bug: b */ int c;\n// safety\n",
                         {{"WARNING", "w", 2}, {"BUG", "b", 8}, {"SAFETY", "", 9}}},
        CommentLinesCase{"last_line_without_line_feed", "int a;\n// ok\n/* one\n   xxx: end */",
                         {{"XXX", "end", 4}}},
        CommentLinesCase{"keyword_in_code_only", "int note = 1; /* fine */\nint todo;\n", {}}),
    tessel::test_support::CaseName{});

struct ScanCase {
  const char* comment;
  std::vector<Annotation> expected;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.comment); }

class ScanComment : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanComment, StripsMarkersAndMatchesKeywords) {
  EXPECT_EQ(scan_comment_annotations(GetParam().comment, 10), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, ScanComment,
    ::testing::Values(ScanCase{"// todo: fix this", {{"TODO", "fix this", 10}}},
                      ScanCase{"/* FIXME */", {{"FIXME", "", 10}}}, ScanCase{"# NOTE - x", {{"NOTE", "- x", 10}}},
                      ScanCase{"<!-- warning: careful -->", {{"WARNING", "careful", 10}}},
                      ScanCase{"; xxx asm", {{"XXX", "asm", 10}}}, ScanCase{"// TODOS", {}}, ScanCase{"// XTODO", {}},
                      ScanCase{"/*\r\n * a\r\n * Safety: b\r\n */", {{"SAFETY", "b", 12}}},
                      ScanCase{"-- bug:\tx  ", {{"BUG", "x", 10}}},
                      ScanCase{"// \xC5\xBF" "AfEtY: long s", {{"\xC5\xBF" "AFETY", "long s", 10}}},
                      ScanCase{"/* hac\xE2\x84\xAA */", {{"HAC\xE2\x84\xAA", "", 10}}},
                      ScanCase{"/**\n * Notes\n * no\n *\n * wArNiNg\n */", {{"WARNING", "", 14}}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.comment); });

struct KeywordCase {
  const char* text;
  std::size_t from;
  std::size_t expected;
};

void PrintTo(const KeywordCase& c, std::ostream* os) {
  *os << tessel::test_support::quoted(c.text) << " from " << c.from;
}

class FindAnnotationKeyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(FindAnnotationKeyword, FirstKeywordAtOrAfterTheOffset) {
  EXPECT_EQ(find_annotation_keyword(GetParam().text, GetParam().from), GetParam().expected);
  EXPECT_EQ(has_annotation_keyword(GetParam().text),
            find_annotation_keyword(GetParam().text, 0) != std::string_view::npos);
}

// Keywords stand anywhere, inside words too, in any ASCII case; a first letter followed by the wrong second one, a
// keyword cut by the end of the text and offsets at or past the end find nothing.
constexpr std::size_t kNone = std::string_view::npos;
INSTANTIATE_TEST_SUITE_P(
    Texts, FindAnnotationKeyword,
    ::testing::Values(KeywordCase{"todo", 0, 0}, KeywordCase{"x = 1; // ToDo later", 0, 10},
                      KeywordCase{"autohacking", 0, 4}, KeywordCase{"sa saf SAFETY", 0, 7},
                      KeywordCase{"xx XXX", 0, 3}, KeywordCase{"xxxx", 1, 1}, KeywordCase{"bu bug", 0, 3},
                      KeywordCase{"n no not NOTE", 0, 9}, KeywordCase{"warnin WARNING!", 0, 7},
                      KeywordCase{"fixm", 0, kNone}, KeywordCase{"tod", 0, kNone}, KeywordCase{"t", 0, kNone},
                      KeywordCase{"", 0, kNone}, KeywordCase{"todo todo", 1, 5}, KeywordCase{"todo", 4, kNone},
                      KeywordCase{"todo", 9, kNone}, KeywordCase{"t\xc3\xb6" "do fixm e FIXME", 0, 13},
                      KeywordCase{"tOdO", 0, 0}, KeywordCase{"to-do fi me ha ck", 0, kNone}),
    [](const auto& info) {
      return tessel::test_support::gtest_name(info.param.text) + "_from_" + std::to_string(info.param.from);
    });

struct PlacedKeywordCase {
  std::size_t at;         // where the written keyword is put in a text of filler bytes
  const char* written;    // the keyword as written, or a near miss
  std::size_t length;     // the text's length
  std::size_t expected;
};

void PrintTo(const PlacedKeywordCase& c, std::ostream* os) {
  *os << tessel::test_support::quoted(c.written) << " at " << c.at << " of " << c.length;
}

class PlacedAnnotationKeyword : public ::testing::TestWithParam<PlacedKeywordCase> {};

// Texts long enough to be searched many bytes at a time: a keyword is found wherever it stands against the
// sixteen-byte groups a search may take (first and last position of a group, across two groups, in the tail
// after the last whole group, ending at the text's last byte), a near miss sharing the first letters is passed
// over, and the first of two candidates in one group wins.
TEST_P(PlacedAnnotationKeyword, FoundWhereverItStands) {
  const PlacedKeywordCase& c = GetParam();
  std::string text(c.length, '.');
  for (std::size_t i = 0; i < c.at; ++i) text[i] = "abcdefghijklmnopqrstuvwyz _"[i % 27];
  text.replace(c.at, std::string_view(c.written).size(), c.written);
  ASSERT_EQ(text.size(), c.length);
  EXPECT_EQ(find_annotation_keyword(text, 0), c.expected);
  EXPECT_EQ(find_annotation_keyword(text, c.at == 0 ? 0 : c.at - 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlacedAnnotationKeyword,
    ::testing::Values(PlacedKeywordCase{0, "ToDo", 64, 0}, PlacedKeywordCase{15, "fixme", 64, 15},
                      PlacedKeywordCase{16, "HACK", 64, 16}, PlacedKeywordCase{14, "sAfEtY", 64, 14},
                      PlacedKeywordCase{31, "xXx", 40, 31}, PlacedKeywordCase{33, "Bug", 40, 33},
                      PlacedKeywordCase{36, "NOTE", 40, 36}, PlacedKeywordCase{33, "warning", 40, 33},
                      PlacedKeywordCase{37, "xxx", 40, 37}, PlacedKeywordCase{34, "WARNIN", 40, kNone},
                      PlacedKeywordCase{20, "todd nOtE", 48, 25}, PlacedKeywordCase{18, "tod\nNOTE", 48, 22},
                      PlacedKeywordCase{20, "bug hack", 48, 20}, PlacedKeywordCase{5, "fiXMe", 21, 5},
                      PlacedKeywordCase{3, "t\xc3\xb6" "do sa-fety wa rning", 64, kNone}),
    [](const auto& info) {
      return tessel::test_support::gtest_name(info.param.written) + "_at_" + std::to_string(info.param.at) +
             "_of_" + std::to_string(info.param.length);
    });

TEST(ScanComment, TextIsCutToTwoHundredCharacters) {
  std::string long_text;
  for (int i = 0; i < 250; ++i) long_text += "\xC3\xA9";  // two bytes each
  const auto found = scan_comment_annotations("// TODO " + long_text, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text.size(), 400u);
}

struct SkipCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

std::string repeated_lines(int lines, std::size_t width) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::string(width, 'a') + "\n";
  return text;
}

class ContentSkipReason : public ::testing::TestWithParam<SkipCase> {};

TEST_P(ContentSkipReason, GeneratedOrMinified) { EXPECT_EQ(content_skip_reason(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ContentSkipReason,
    ::testing::Values(
        SkipCase{"empty", "", std::nullopt},
        SkipCase{"code_generated", "// Code generated by a tool. DO NOT EDIT.\npackage x\n", "generated"},
        SkipCase{"too_late", repeated_lines(11, 3) + "// Code generated by a tool. DO NOT EDIT.\n", std::nullopt},
        SkipCase{"not_a_comment", "Generated by tool\n", std::nullopt},
        SkipCase{"dart_code_generator", "// GENERATED CODE - DO NOT MODIFY BY HAND\n\npart of 'a.dart';\n", "generated"},
        SkipCase{"modify_in_code", "int x = 1; // do not modify by hand\n", std::nullopt},
        SkipCase{"hash_comment", "\n\n# Generated by tool\n", "generated"},
        SkipCase{"auto_generated_tag", "<!-- <auto-generated> -->\n", "generated"},
        SkipCase{"do_not_edit_alone", "/* Do Not Edit */\nint x;\n", "generated"},
        SkipCase{"at_generated_upper", "# @GENERATED\n", "generated"},
        SkipCase{"other_comment", "// Copyright the authors\nint x;\n", std::nullopt},
        SkipCase{"one_line_1023", std::string(1023, 'x'), std::nullopt},
        SkipCase{"one_line_1024", std::string(1024, 'x'), "minified"},
        SkipCase{"four_long_lines", repeated_lines(4, 2000), std::nullopt},
        SkipCase{"five_long_lines", repeated_lines(5, 2000), "minified"},
        SkipCase{"average_500", repeated_lines(60, 500), std::nullopt},
        SkipCase{"average_501_first_fifty", repeated_lines(50, 501) + repeated_lines(100, 1), "minified"},
        // Files in a legacy single-byte encoding are read as they are; their comments are still comments.
        SkipCase{"latin1_generated", "// Code generated by J\xf6rg's tool. DO NOT EDIT.\npackage x\n", "generated"},
        SkipCase{"latin1_block_comment", "/* \xff */ int g(void) { return 0; }\n", std::nullopt},
        SkipCase{"latin1_line_comment", "// \xe9 */\n// caf\xe9 generated\n", std::nullopt},
        SkipCase{"cut_sequence", "// Generated by tool \xe2\x82\n", "generated"}),
    tessel::test_support::CaseName{});

TEST(ProcedureNames, DeclarationsAtLineStarts) {
  EXPECT_EQ(procedure_names("@procedure: load_users"), (std::vector<std::string>{"load_users"}));
  EXPECT_EQ(procedure_names("Doc.\n  @cypher_procedure load_users\n@procedure 9x\n@procedure:b_2"),
            (std::vector<std::string>{"load_users", "b_2"}));
  EXPECT_TRUE(procedure_names("see @procedure x").empty());
}

}  // namespace
}  // namespace vantrel::ingest
