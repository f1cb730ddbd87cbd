/*
 * Checks how source with preprocessor conditionals is read through copies that keep one branch.
 * The first tests work on text alone: they count branches, build a copy with keep_branch and
 * compare it with the source line by line, along with its blanked and dropped marks. Another reads
 * directives and branches out of closed_conditionals. The later tests run the C, C++ and C#
 * parsers on sources whose conditionals upset the grammar, and check that names, line ranges and
 * method ownership come out as they stand in the source. Those places can match because a copy has
 * the same length and line breaks as its source.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/cpp/cpp_parser.hpp"
#include "parsers/csharp/csharp_parser.hpp"
#include "parsers/shared/conditional_branches.hpp"

namespace vantrel::ingest {
namespace {

struct CopyCase {
  const char* name;
  const char* text;
  // The branch count of the longest conditional considered: an `#if` alone beside an `#if`,
  // `#elif`, `#else` chain gives 3.
  std::size_t branches;
  // Zero-based, and applied to each conditional by itself: with 2, a conditional of one branch
  // keeps that branch and one of three keeps its third.
  std::size_t branch;
  const char* kept;  // the copy's lines, each followed by '|', a blanked line shown as a dash
  // The lines the copy is for (1-based): only the conditionals that meet or border them keep one branch.
  std::optional<std::vector<LineSpan>> near = std::nullopt;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class BranchCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(BranchCopyTest, KeepsOneBranchAndEveryOffset) {
  const CopyCase& c = GetParam();
  // The count and the copy below must be given the same lines, or the branch number would refer to
  // another set of conditionals.
  EXPECT_EQ(c.near ? conditional_branch_count(c.text, *c.near) : conditional_branch_count(c.text), c.branches);
  const std::optional<BranchCopy> copy = c.near ? keep_branch(c.text, c.branch, *c.near) : keep_branch(c.text, c.branch);
  ASSERT_TRUE(copy.has_value());
  // Equal length is what lets an offset in the copy serve as an offset in the source, so lines are
  // blanked with spaces and not removed.
  ASSERT_EQ(copy->text.size(), std::string_view(c.text).size());
  std::string shown;
  // Zero-based, as `blanked` expects, whereas the `near` spans count from 1.
  std::size_t line = 0;
  // Steps from one line feed to the next. Text that ends in a line feed leaves `start` at the size
  // and stops the loop, so no empty last line is counted.
  for (std::size_t start = 0; start < copy->text.size(); ++line) {
    std::size_t end = copy->text.find('\n', start);
    if (end == std::string::npos) end = copy->text.size();
    const std::string_view text = std::string_view(copy->text).substr(start, end - start);
    if (copy->blanked(line)) {
      // A carriage return survives blanking, so it is allowed beside spaces; anything else left
      // here would still reach the grammar.
      EXPECT_EQ(text.find_first_not_of(" \r"), std::string_view::npos) << text;
      shown += '-';
    } else {
      // A line that is not blanked must match the source at the same offsets, which also rules out
      // text that has shifted.
      EXPECT_EQ(text, std::string_view(c.text).substr(start, end - start));
      shown += text;
    }
    shown += '|';
    // Skips the line feed. On a last line without one this goes past the size, which ends the loop
    // too.
    start = end + 1;
  }
  // After the loop `line` is the number of lines, and the marks must hold one entry for each.
  EXPECT_EQ(copy->blanked_lines.size(), line);
  EXPECT_EQ(shown, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Conditionals, BranchCopyTest,
    ::testing::Values(
        CopyCase{"first_branch", "#ifdef A\na();\n#else\nb();\n#endif\n", 2, 0, "-|a();|-|-|-|"},
        CopyCase{"second_branch", "#ifdef A\na();\n#else\nb();\n#endif\n", 2, 1, "-|-|-|b();|-|"},
        // An #if alone is read in every copy; an #elif chain past its end keeps its last branch.
        CopyCase{"if_alone_kept_in_a_later_copy", "#if X\nx;\n#endif\n#if A\na;\n#elif B\nb;\n#else\nc;\n#endif\n", 3, 2,
                 "-|x;|-|-|-|-|-|-|c;|-|"},
        CopyCase{"nested_inside_a_kept_branch", "#if A\n#ifdef B\nb;\n#else\nc;\n#endif\n#else\nd;\n#endif\n", 2, 1,
                 "-|-|-|-|-|-|-|d;|-|"},
        CopyCase{"spaced_directive_continued_over_lines", "#  if defined(A) && \\\n  defined(B)\na;\n# endif\n", 1, 0,
                 "-|-|a;|-|"},
        CopyCase{"directive_in_a_block_comment_is_text", "/* old:\n#if A\n*/\n#if B\nb;\n#endif\n", 1, 0,
                 "/* old:|#if A|*/|-|b;|-|"},
        CopyCase{"stray_endif_and_open_if", "#endif\na;\n#if B\nb;\n", 1, 0, "-|a;|-|b;|"},
        CopyCase{"carriage_returns_stay", "#if A\r\na;\r\n#endif\r\n", 1, 0, "-|a;\r|-|"},
        CopyCase{"region_and_include_stay", "#region R\n#include <a.h>\n#if A\n#endregion\n#endif\n", 1, 0,
                 "#region R|#include <a.h>|-|#endregion|-|"},
        // Copies for a few lines change only the conditionals around them; the others stay as written.
        CopyCase{"only_the_conditional_around_the_lines",
                 "#if A\na;\n#else\nb;\n#endif\nmid;\n#if C\nc;\n#else\nd;\n#endif\n", 2, 1,
                 "#if A|a;|#else|b;|#endif|mid;|-|-|-|d;|-|", std::vector<LineSpan>{{8, 8}}},
        CopyCase{"lines_bordering_an_endif",
                 "#if A\na;\n#else\nb;\n#endif\nmid;\nmore;\n#if C\nc;\n#else\nd;\n#endif\n", 2, 0,
                 "-|a;|-|-|-|mid;|more;|#if C|c;|#else|d;|#endif|", std::vector<LineSpan>{{6, 6}}},
        CopyCase{"an_inner_conditional_of_an_include_guard",
                 "#ifndef G\n#if A\na;\n#else\nb;\n#endif\n#if C\nc;\n#else\nd;\n#endif\n#endif\n", 2, 1,
                 "-|-|-|-|b;|-|#if C|c;|#else|d;|#endif|-|", std::vector<LineSpan>{{3, 3}}},
        CopyCase{"a_conditional_left_open_runs_to_the_end", "#if A\na;\n#else\nb;\nc;\nd;\n", 2, 1,
                 "-|-|-|b;|c;|d;|", std::vector<LineSpan>{{6, 6}}}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Which lines a copy drops with a branch it does not keep ('x'), apart from the directives it only blanks ('.'):
// a directive inside a kept branch stands in text the copy reads.
struct DroppedCase {
  const char* name;
  const char* text;
  std::size_t branch;
  const char* dropped;  // one mark per line
};
void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.name; }

class BranchCopyDroppedTest : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(BranchCopyDroppedTest, DirectivesOfKeptBranchesAreNotDropped) {
  const DroppedCase& c = GetParam();
  const std::optional<BranchCopy> copy = keep_branch(c.text, c.branch);
  ASSERT_TRUE(copy.has_value());
  // The loop indexes both lists by the same line number, so they must have one length.
  ASSERT_EQ(copy->dropped_lines.size(), copy->blanked_lines.size());
  std::string marks;
  for (std::size_t line = 0; line < copy->dropped_lines.size(); ++line) {
    // A dropped line is always blanked.
    if (copy->dropped(line)) {
      EXPECT_TRUE(copy->blanked(line)) << line;
    }
    marks += copy->dropped(line) ? 'x' : '.';
  }
  EXPECT_EQ(marks, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Conditionals, BranchCopyDroppedTest,
    ::testing::Values(
        DroppedCase{"nested_in_the_kept_branch", "#if A\n#if B\nb;\n#endif\n#else\nc;\n#endif\n", 0, ".....x."},
        DroppedCase{"nested_in_the_dropped_branch", "#if A\n#if B\nb;\n#endif\n#else\nc;\n#endif\n", 1,
                    ".xxx..."},
        DroppedCase{"continued_elif_of_the_kept_conditional", "#if A\na;\n#elif B && \\\n  C\nb;\n#endif\n", 0,
                    "....x."},
        DroppedCase{"later_branch_of_a_chain", "#if A\na;\n#elif B\nb;\n#elif C\n#if D\nd;\n#endif\n#endif\n", 2,
                    ".x.x....."}),
    [](const ::testing::TestParamInfo<DroppedCase>& info) { return std::string(info.param.name); });

TEST(BranchCopy, NoneWithoutAConditional) {
  // An `#include` is a directive but opens no conditional, so the count is zero. The caller then
  // gets an empty optional, not an unchanged copy.
  EXPECT_EQ(conditional_branch_count("#include <a.h>\nint a;\n"), 0u);
  EXPECT_FALSE(keep_branch("#include <a.h>\nint a;\n", 0).has_value());
  EXPECT_FALSE(keep_branch("int a;\n", 0).has_value());
  // A conditional far from the lines a copy is for is no reason for one.
  const char* far = "#if A\na;\n#endif\nb;\nc;\nd;\n";
  EXPECT_EQ(conditional_branch_count(far, {{6, 6}}), 0u);
  EXPECT_FALSE(keep_branch(far, 0, {{6, 6}}).has_value());
}

// Turns half-open byte ranges, start included and end not, into strings, so that a failed
// comparison shows text and not numbers. A start beyond the end of the text makes `substr` throw.
std::vector<std::string> texts_of(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::vector<std::string> texts;
  for (const auto& [start, end] : spans) texts.emplace_back(text.substr(start, end - start));
  return texts;
}

TEST(ClosedConditionals, DirectivesAndBranchesAsWritten) {
  const std::string_view text =
      "  #  if defined(A) && \\\n    defined(B)\nx {\n#ifdef C\nc;\n#endif\n#else // no A\ny {\n#endif\n#if D\n";
  // The source combines indentation, a space after `#`, a continued line, a nested conditional, a
  // trailing comment and a last `#if` without its `#endif`.
  const std::vector<ConditionalText> closed = closed_conditionals(text);
  ASSERT_EQ(closed.size(), 2u);  // the one left open is not among them
  // Conditionals come in the order in which they close, so the inner one precedes the one around
  // it.
  EXPECT_EQ(closed[0].opening, "#ifdef C");
  EXPECT_FALSE(closed[0].has_else);
  // A branch begins right behind its directive, so its text starts with that directive's line
  // feed, and here it runs up to the next `#`.
  EXPECT_EQ(texts_of(text, closed[0].branches), (std::vector<std::string>{"\nc;\n"}));
  // Indentation before the `#` is left out, but a continued line stays, with its backslash, its
  // line break and its own indentation.
  EXPECT_EQ(closed[1].opening, "#  if defined(A) && \\\n    defined(B)");
  EXPECT_TRUE(closed[1].has_else);
  // There is one more directive than there are branches, since `#endif` bounds the last one: three
  // directives enclose two branches. The comment behind `#else` counts as part of the directive.
  EXPECT_EQ(texts_of(text, closed[1].directives),
            (std::vector<std::string>{"#  if defined(A) && \\\n    defined(B)", "#else // no A", "#endif"}));
  // The first branch of the outer conditional contains the whole inner one, directives included.
  EXPECT_EQ(texts_of(text, closed[1].branches),
            (std::vector<std::string>{"\nx {\n#ifdef C\nc;\n#endif\n", "\ny {\n"}));
}

// The definitions of a file whose conditionals the grammar cannot read as written.
struct RecoveryCase {
  const char* name;
  // A function that makes the parser when the test runs: googletest copies the rows of a table,
  // and a `std::unique_ptr` held here could not be copied.
  std::unique_ptr<LanguageParser> (*make)();
  // Gives the C and C++ cases the prefix of their names: `widget.cpp` yields `widget::` and
  // `inflate.c` yields `inflate/`. The C# cases take theirs from the namespace, as in
  // `Shop.Reader`.
  const char* path;
  const char* source;
  std::vector<std::string> functions;  // qualified names, methods included, in line order
  std::vector<std::string> types;
};
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

// Gathers functions from the two places that can list them, the flat function list and the
// relations of their types, as pairs of line and name.
std::vector<std::string> function_names(const ParseResult& result) {
  std::vector<std::pair<std::uint32_t, std::string>> found;
  for (const ParsedFunction& f : result.functions) found.emplace_back(f.line_number, f.qualified_name);
  for (const TypeRelation& relation : result.type_relations) {
    for (const ParsedFunction& m : relation.methods) found.emplace_back(m.line_number, m.qualified_name);
  }
  // Sorting by line, then by name, puts equal pairs side by side, which `std::unique` needs. Only
  // pairs equal in both merge: the `thread_count` functions on four different lines stay four
  // entries, while a method found in both lists counts once.
  std::ranges::sort(found);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> names;
  // The line served only as the sort key and is dropped here.
  for (auto& [line, name] : found) names.push_back(std::move(name));
  return names;
}

// Sorted by name with duplicates left in, so a class recorded both from the source and from a copy
// would show up twice and fail the comparison.
std::vector<std::string> type_names(const ParseResult& result) {
  std::vector<std::string> names;
  for (const ParsedClass& c : result.classes) names.push_back(c.qualified_name);
  for (const ParsedEnum& e : result.enums) names.push_back(e.qualified_name);
  std::ranges::sort(names);
  return names;
}

class BranchRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(BranchRecoveryTest, DefinitionsAfterTheConditionalAreRecorded) {
  const RecoveryCase& c = GetParam();
  // The parser is a temporary that is destroyed at the end of this statement, so the checks below
  // read a result that has outlived it.
  const ParseResult result = c.make()->parse_text(c.path, "/w/proj", c.source);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(function_names(result), c.functions);
  EXPECT_EQ(type_names(result), c.types);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, BranchRecoveryTest,
    ::testing::Values(
        // A brace closed in one branch only: the grammar ran the body over the functions after it.
        RecoveryCase{"c_brace_closed_in_one_branch", cpp::make_c_parser, "/w/proj/inflate.c",
                     "int ZEXPORT inflate(z_streamp strm, int flush) {\n"
                     "        switch (state->mode) {\n"
                     "            if (state->wrap == 0) {\n"
                     "            }\n"
                     "            }\n"
                     "            if (state->offset > copy) {\n"
                     "                if (copy > state->whave) {\n"
                     "                    if (state->sane) {\n"
                     "                    }\n"
                     "#ifdef INFLATE_ALLOW_INVALID_DISTANCE_TOOFAR_ARRR\n"
                     "            }\n"
                     "#endif\n"
                     "        }\n"
                     "}\n"
                     "int ZEXPORT inflateEnd(z_streamp strm) {\n"
                     "    return 0;\n"
                     "}\n"
                     "int ZEXPORT inflateSync(z_streamp strm) { return 1; }\n",
                     {"inflate/inflate", "inflate/inflateEnd", "inflate/inflateSync"},
                     {}},
        // Definitions of the branch the better reading blanks come from the other readings.
        RecoveryCase{"c_definitions_of_both_branches", cpp::make_c_parser, "/w/proj/crc.c",
                     "int ZEXPORT crc(int a) {\n"
                     "#ifdef BRAID\n"
                     "    if (a) {\n"
                     "#else\n"
                     "    if (!a) {\n"
                     "#endif\n"
                     "    }\n"
                     "    return a;\n"
                     "}\n"
                     "#ifdef W\n"
                     "local z_crc_t crc_word(z_word_t data) { return data; }\n"
                     "#else\n"
                     "local z_crc_t crc_byte(z_word_t data) { return data; }\n"
                     "#endif\n"
                     "int ZEXPORT crc_end(int a) { return a; }\n",
                     {"crc/crc", "crc/crc_word", "crc/crc_byte", "crc/crc_end"},
                     {}},
        // The other branch's lines lie in a body (statements only) and at file scope (a definition).
        RecoveryCase{"c_other_branch_in_a_body_and_at_file_scope", cpp::make_c_parser, "/w/proj/crc.c",
                     "int ZEXPORT crc(int a) {\n"
                     "#ifdef BRAID\n"
                     "    local int x = a;\n"
                     "#else\n"
                     "    local int y = a;\n"
                     "#endif\n"
                     "    return a;\n"
                     "}\n"
                     "#ifdef W\n"
                     "local z_crc_t crc_word(z_word_t data) { return data; }\n"
                     "#else\n"
                     "local z_crc_t crc_byte(z_word_t data) { return data; }\n"
                     "#endif\n"
                     "int ZEXPORT crc_end(int a) { return a; }\n",
                     {"crc/crc", "crc/crc_word", "crc/crc_byte", "crc/crc_end"},
                     {}},
        RecoveryCase{"cpp_conditional_in_an_initializer_list", cpp::make_cpp_parser, "/w/proj/widget.cpp",
                     "class Widget {\n"
                     " public:\n"
                     "  Widget(int a)\n"
                     "      : a_(a)\n"
                     "#if !defined(NDEBUG)\n"
                     "      , checked_(true)\n"
                     "#endif\n"
                     "  {\n"
                     "  }\n"
                     "  int size() const { return a_; }\n"
                     "  int other() const { return 1; }\n"
                     " private:\n"
                     "  int a_;\n"
                     "  bool checked_;\n"
                     "};\n"
                     "int free_after() { return 2; }\n",
                     {"widget::Widget::Widget", "widget::Widget::size", "widget::Widget::other", "widget::free_after"},
                     {"widget::Widget"}},
        // A member defined out of its class, away from the lines the grammar rejected in the class, is still
        // recorded once the class is read from a copy.
        RecoveryCase{"cpp_member_defined_out_of_its_rejected_class", cpp::make_cpp_parser, "/w/proj/widget.cpp",
                     "class Widget {\n"
                     " public:\n"
                     "  Widget(int a)\n"
                     "      : a_(a)\n"
                     "#if !defined(NDEBUG)\n"
                     "      , checked_(true)\n"
                     "#endif\n"
                     "  {\n"
                     "  }\n"
                     " private:\n"
                     "  int a_;\n"
                     "};\n"
                     "int Widget::size() const { return a_; }\n"
                     "int free_after() { return 2; }\n",
                     {"widget::Widget::Widget", "widget::Widget::size", "widget::free_after"},
                     {"widget::Widget"}},
        // The grammar rejects only the lines of a conditional inside the third branch's initializer: neither
        // the copy read better nor the one after it reads that branch, and its definition is still recorded.
        RecoveryCase{"cpp_conditional_in_an_initializer_of_a_later_branch", cpp::make_cpp_parser,
                     "/w/proj/port.cpp",
                     "#if OS_LINUX\n"
                     "int thread_count() { return 1; }\n"
                     "#elif OS_MAC\n"
                     "int thread_count() { return 2; }\n"
                     "#elif OS_BSD\n"
                     "int thread_count() {\n"
                     "  int mib[] = {\n"
                     "    1,\n"
                     "#if OS_NETBSD\n"
                     "    2,\n"
                     "#endif\n"
                     "  };\n"
                     "  return mib[0];\n"
                     "}\n"
                     "#else\n"
                     "int thread_count() { return 0; }\n"
                     "#endif\n"
                     "int after() { return 3; }\n",
                     {"port::thread_count", "port::thread_count", "port::thread_count", "port::thread_count",
                      "port::after"},
                     {}},
        // A namespace left open: the grammar rejects the whole file, and each branch of a chain longer than the
        // copies tried for the better reading still gives its definition.
        RecoveryCase{"cpp_every_branch_of_a_long_chain_in_an_open_namespace", cpp::make_cpp_parser,
                     "/w/proj/port.cpp",
                     "namespace os {\n"
                     "#if OS_A\n"
                     "int thread_count() { return 1; }\n"
                     "#elif OS_B\n"
                     "int thread_count() { return 2; }\n"
                     "#elif OS_C\n"
                     "int thread_count() { return 3; }\n"
                     "#elif OS_D\n"
                     "int thread_count() { return 4; }\n"
                     "#elif OS_E\n"
                     "int thread_count() { return 5; }\n"
                     "#else\n"
                     "int thread_count() { return 0; }\n"
                     "#endif\n",
                     std::vector<std::string>(6, "port::os::thread_count"),
                     {}},
        RecoveryCase{"csharp_conditional_inside_a_switch", csharp::make_csharp_parser, "/w/proj/Reader.cs",
                     "namespace Shop;\n"
                     "public class Reader\n"
                     "{\n"
                     "    public int Kind(int code)\n"
                     "    {\n"
                     "        switch (code)\n"
                     "        {\n"
                     "            case 1:\n"
                     "                return 1;\n"
                     "#if NET6_0\n"
                     "            case 2:\n"
                     "                return 2;\n"
                     "            }\n"
                     "#else\n"
                     "            default:\n"
                     "                return 0;\n"
                     "            }\n"
                     "#endif\n"
                     "        return 3;\n"
                     "    }\n"
                     "    public int After() { return 4; }\n"
                     "}\n",
                     {"Shop.Reader.Kind", "Shop.Reader.After"},
                     {"Shop.Reader"}},
        // The conditional symbol is not the class's name.
        RecoveryCase{"csharp_conditional_in_a_base_list", csharp::make_csharp_parser, "/w/proj/Store.cs",
                     "namespace Shop;\n"
                     "public class Store\n"
                     "#if NETSTANDARD2_0\n"
                     "    : IDisposable\n"
                     "#else\n"
                     "    : IAsyncDisposable\n"
                     "#endif\n"
                     "{\n"
                     "    public void Open() { }\n"
                     "}\n",
                     {"Shop.Store.Open"},
                     {"Shop.Store"}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// The copy, its directives blanked, reads the declarations above `write2digits` into that function's head;
// the text as written holds its place, even where the walk of the text as written passed over the rejected
// lines.
TEST(BranchRecovery, FunctionKeepsTheLinesTheTextAsWrittenGivesIt) {
  const char* source =
      "#ifndef FMT_HEADER_ONLY\n"
      "FMT_BEGIN_EXPORT\n"
      "extern template FMT_API auto thousands_sep_impl<char>(locale_ref)\n"
      "    -> thousands_sep_result<char>;\n"
      "extern template FMT_API auto thousands_sep_impl<wchar_t>(locale_ref)\n"
      "    -> thousands_sep_result<wchar_t>;\n"
      "extern template FMT_API auto decimal_point_impl(locale_ref) -> char;\n"
      "extern template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;\n"
      "FMT_END_EXPORT\n"
      "#endif  // FMT_HEADER_ONLY\n"
      "\n"
      "// Compares two characters for equality.\n"
      "template <typename Char> auto equal2(const Char* lhs, const char* rhs) -> bool {\n"
      "  return lhs[0] == Char(rhs[0]) && lhs[1] == Char(rhs[1]);\n"
      "}\n"
      "inline auto equal2(const char* lhs, const char* rhs) -> bool {\n"
      "  return memcmp(lhs, rhs, 2) == 0;\n"
      "}\n"
      "\n"
      "// Writes a two-digit value to out.\n"
      "template <typename Char>\n"
      "FMT_CONSTEXPR20 FMT_INLINE void write2digits(Char* out, size_t value) {\n"
      "  if (!is_constant_evaluated() && std::is_same<Char, char>::value &&\n"
      "      !FMT_OPTIMIZE_SIZE) {\n"
      "    memcpy(out, digits2(value), 2);\n"
      "    return;\n"
      "  }\n"
      "}\n";
  const ParseResult result = cpp::make_cpp_parser()->parse_text("/w/proj/format.h", "/w/proj", source);
  ASSERT_EQ(result.files.size(), 1u);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
  for (const ParsedFunction& f : result.functions) {
    // A missing end line becomes 0, which cannot equal the expected 28, so the test fails without
    // reading an empty optional.
    if (f.name == "write2digits") places.emplace_back(f.line_number, f.end_line.value_or(0));
  }
  // Exactly one pair is expected, so a second record of the function, for example one that starts
  // higher up, fails as well.
  EXPECT_EQ(places, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{22, 28}}));
}


// A class the grammar rejected a few lines of, read again from a branch copy, keeps its methods as its own.
struct OwnedMethodsCase {
  const char* name;
  const char* source;
  std::vector<std::string> methods;  // the qualified names of the class's methods, in line order
};
void PrintTo(const OwnedMethodsCase& c, std::ostream* os) { *os << c.name; }

class BranchRecoveryMethodsTest : public ::testing::TestWithParam<OwnedMethodsCase> {};

TEST_P(BranchRecoveryMethodsTest, MethodsStayTheClasssOwn) {
  const OwnedMethodsCase& c = GetParam();
  // The type name looked up below is built from this file name, the namespace `app` and the class,
  // so each fixture has to define `app::Sink`.
  const ParseResult result = cpp::make_cpp_parser()->parse_text("/w/proj/sink.h", "/w/proj", c.source);
  ASSERT_EQ(result.files.size(), 1u);
  // Were the grammar to accept the fixture, the checks below could pass with no branch copy
  // involved, so a rejected region is required first.
  ASSERT_FALSE(result.files.front().syntax_errors.empty()) << "the fixture no longer holds a rejected region";
  std::vector<std::string> methods;
  for (const TypeRelation& relation : result.type_relations) {
    // Relations of another kind or another type are passed over; what is left is joined in the
    // order the parser gives it.
    if (relation.kind != "inherent" || relation.type_name != "sink::app::Sink") continue;
    // Neither sorted nor cleared of duplicates, so a method recorded twice or out of line order
    // shows in the comparison.
    for (const ParsedFunction& m : relation.methods) methods.push_back(m.qualified_name);
  }
  EXPECT_EQ(methods, c.methods);
}

// Both fixtures put a method behind the rejected lines, `level` in one and `close` in the other,
// to show that the class still owns what follows the conditional. The conditional itself lies
// within `write` or the constructor, so the ownership of the method that holds it is checked too.
INSTANTIATE_TEST_SUITE_P(
    Cpp, BranchRecoveryMethodsTest,
    ::testing::Values(
        // A conditional among a call's arguments: the grammar rejects its directive lines.
        OwnedMethodsCase{"conditional_in_call_arguments",
                         "namespace app {\n"
                         "class Sink {\n"
                         " public:\n"
                         "  void flush() {}\n"
                         " protected:\n"
                         "  void write(const Msg& msg) {\n"
                         "    send(\"MESSAGE=%s\", msg.text,\n"
                         "#ifndef NO_THREAD_ID\n"
                         "         \"TID=%zu\", msg.thread_id,\n"
                         "#endif\n"
                         "         nullptr);\n"
                         "  }\n"
                         "  int level() const { return 1; }\n"
                         "};\n"
                         "}  // namespace app\n",
                         {"sink::app::Sink::flush", "sink::app::Sink::write", "sink::app::Sink::level"}},
        // A conditional inside a constructor's initializer list.
        OwnedMethodsCase{"conditional_in_initializer_list",
                         "namespace app {\n"
                         "class Sink {\n"
                         " public:\n"
                         "  Sink(int id)\n"
                         "      : id_(id),\n"
                         "#if !defined(NDEBUG)\n"
                         "        checked_(true),\n"
                         "#endif\n"
                         "        open_(false) {}\n"
                         "  void close() { open_ = false; }\n"
                         " private:\n"
                         "  int id_;\n"
                         "  bool open_;\n"
                         "};\n"
                         "}  // namespace app\n",
                         {"sink::app::Sink::Sink", "sink::app::Sink::close"}}),
    [](const ::testing::TestParamInfo<OwnedMethodsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::ingest
