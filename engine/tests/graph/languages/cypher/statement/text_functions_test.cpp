/*
 * Evaluates one expression per case as a single-column RETURN statement and compares the outcome,
 * as text, for exact equality. outcome_of is the common path: it builds the statement, runs it as
 * a read and folds success and failure into one string, so values and error messages sit in the
 * same table. The three parameterised tests send each row of kCases through the fixture's graph,
 * the disk graph, the reopened disk graph and the mapped graph, and all four must give the same
 * text. A separate test at the end compares only a prefix, for pattern errors whose tail comes
 * from the regex compiler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// The text functions run through whole statements: every name and alias, their null and coercion rules, their
// edge cases and their exact error texts.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Values and failures share the one expected field, with no flag to tell them apart: a case
// expects a failure by using execution_error(...) where others use S, I, F, B, L or kNull. The
// struct is the test parameter itself, so adding a row to kCases is all a new case takes.
struct CallCase {
  // Becomes the test's name through case_name. Labels must stay distinct after that mapping,
  // because gtest refuses two parameterised tests of one suite with the same name.
  std::string label;
  // Pasted unchanged between "RETURN " and " AS v", so it has to be one complete Cypher
  // expression. Escapes meant for the Cypher parser need a doubled backslash here: '\\t' in the
  // C++ source reaches the statement as a backslash and a t.
  std::string expression;
  // The value's debug rendering, or "error: " and the execution error's message.
  std::string expected;
};

// gtest finds this by argument-dependent lookup when it describes a parameter, so it must stay in
// the namespace of CallCase. Without it a failing case would be shown in gtest's generic form for
// unknown types instead of as its expression.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.expression; }

// The value of `RETURN {expression}` against the code graph, or its error.
std::string outcome_of(const DirGraph& graph, const std::string& expression) {
  // The options keep their defaults, so a case carries its inputs as literals inside the
  // expression.
  const auto result = execute_read(graph, "RETURN " + expression + " AS v", ExecuteOptions{});
  // A refused statement is turned into text rather than failing the test here, which lets a case
  // expect an error with the same comparison as a value.
  if (!result) return "error: " + result.error().message();
  const std::vector<std::string> rows = shown_rows(*result);
  // A RETURN with no MATCH should give exactly one row. Any other count becomes a marker such as
  // "<0 rows>" or "<2 rows>", which keeps rows[0] within range and shows the wrong count in the
  // failure message.
  return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
}

// The empty body only names the suite. graph_ and the accessors for the disk, reopened and mapped
// graphs come from the base, which takes CallCase as its parameter type.
class TextFunctions : public SharedCodeGraphTest<CallCase> {};

// The whole rendering counts, digits of floats included: text_jaccard('a b', 'b c') shares one
// token out of three distinct ones and must read 0.3333333333333333, not a rounded form.
TEST_P(TextFunctions, AnswerExactly) { EXPECT_EQ(outcome_of(*graph_, GetParam().expression), GetParam().expected); }
// Texts read from nodes of the same graph in disk mode, and from it saved and opened again.
TEST_P(TextFunctions, AnswerExactlyOnADiskGraph) {
  // Both expectations are non-fatal, so the reopened graph is still checked when this one differs,
  // and a failure shows whether one or both forms disagree.
  EXPECT_EQ(outcome_of(disk_graph(), GetParam().expression), GetParam().expected);
  EXPECT_EQ(outcome_of(reopened_disk_graph(), GetParam().expression), GetParam().expected);
}
// Being a test of its own, a difference that appears only on the mapped graph is reported apart
// from the disk forms.
TEST_P(TextFunctions, AnswerExactlyOnAMappedGraph) {
  EXPECT_EQ(outcome_of(mapped_graph(), GetParam().expression), GetParam().expected);
}

// Similar functions differ in ways the rows fix. btrim() reports its count error as trim(), while
// touppercase() names itself. A count of -1 keeps all of 'abc' in left, but a length of -1 gives
// '' in substring, where a start of -3 acts as 0 and so yields 'he' for length 2. replace('aaa',
// 'aa', 'b') consumes the first two letters and goes on after them, giving 'ba'; an empty search
// matches at the four boundaries of 'abc', giving '-a-b-c-'. toUpper(123) is null, yet trim(123)
// is '123'.
const std::vector<CallCase> kCases = {
    // Case mapping reads only Strings, by the full Unicode mapping, and never evaluates a second argument.
    {"upper", "toUpper('straße')", S("STRASSE")},
    {"upper alias", "toUpperCase('abc')", S("ABC")},
    {"lower final sigma", "toLower('ΟΔΟΣ')", S("οδος")},
    {"lower alias", "tolowercase('MiXeD')", S("mixed")},
    {"upper of a number is null", "toUpper(123)", kNull},
    {"lower of null", "toLower(null)", kNull},
    {"case extra argument unevaluated", "toLower('A', 1 / 0)", S("a")},
    {"lower without argument", "toLower()", execution_error("tolower() requires at least one argument")},
    {"upper alias without argument names the alias", "touppercase()",
     execution_error("touppercase() requires at least one argument")},
    // toString.
    {"to string of an integer", "toString(42)", S("42")},
    {"to string of an integral float", "toString(3.0)", S("3.0")},
    {"to string of a boolean", "toString(true)", S("true")},
    {"to string of null", "toString(null)", kNull},
    {"to string without argument", "toString()", execution_error("tostring() requires at least one argument")},
    // Trimming coerces and uses the White_Space property.
    {"trim", "trim('  a b \\t')", S("a b")},
    {"btrim is trim", "btrim(' x ')", S("x")},
    {"trim of a number", "trim(123)", S("123")},
    {"trim no-break and ideographic spaces", "trim('\\u00A0\\u3000x\\u2029')", S("x")},
    {"ltrim", "ltrim('  a ')", S("a ")},
    {"rtrim", "rtrim('  a ')", S("  a")},
    {"trim of null", "trim(null)", kNull},
    {"trim count", "trim('a', 'b')", execution_error("trim() requires 1 argument: string")},
    {"btrim count names trim", "btrim()", execution_error("trim() requires 1 argument: string")},
    {"ltrim count", "ltrim()", execution_error("ltrim() requires 1 argument: string")},
    {"rtrim count", "rtrim()", execution_error("rtrim() requires 1 argument: string")},
    // Slicing counts characters.
    {"left", "left('abc', 2)", S("ab")},
    {"left coerces", "left(123, 2)", S("12")},
    {"left negative keeps all", "left('abc', -1)", S("abc")},
    {"left zero", "left('abc', 0)", S("")},
    {"left float count is null", "left('abc', 2.0)", kNull},
    {"left null count", "left('abc', null)", kNull},
    {"left characters", "left('héllo', 2)", S("hé")},
    {"right", "right('abc', 2)", S("bc")},
    {"right negative keeps all", "right('abc', -1)", S("abc")},
    {"right past the length", "right('abc', 5)", S("abc")},
    {"right characters", "right('naïve', 3)", S("ïve")},
    {"left count", "left('abc')", execution_error("left() requires 2 arguments: string, length")},
    {"right count", "right('abc', 1, 2)", execution_error("right() requires 2 arguments: string, length")},
    {"substring negative start", "substring('hello', -3, 2)", S("he")},
    {"substring negative length", "substring('hello', 1, -1)", S("")},
    {"substring past the end", "substring('hello', 10)", S("")},
    {"substring characters", "substring('héllo', 1, 2)", S("él")},
    {"substring to the end", "substring('hello', 2)", S("llo")},
    {"substring float start", "substring('hello', 1.0)", kNull},
    {"substring count", "substring('a')",
     execution_error("substring() requires 2-3 arguments: string, start [, length]")},
    // replace and split.
    {"replace all", "replace('a.b.c', '.', '::')", S("a::b::c")},
    {"replace non overlapping", "replace('aaa', 'aa', 'b')", S("ba")},
    {"replace empty search", "replace('abc', '', '-')", S("-a-b-c-")},
    {"replace empty search characters", "replace('é', '', '-')", S("-é-")},
    {"replace numeric search", "replace('abc', 1, 'x')", kNull},
    {"replace coerces the text", "replace(121, '1', 'x')", S("x2x")},
    {"replace count", "replace('a', 'b')",
     execution_error("replace() requires 3 arguments: string, search, replacement")},
    {"split empty text", "split('', ',')", L({S("")})},
    {"split empty delimiter", "split('abc', '')", L({S("a"), S("b"), S("c")})},
    {"split keeps empty pieces", "split('a,,b,', ',')", L({S("a"), S(""), S("b"), S("")})},
    {"split multi-character delimiter", "split('a::b', '::')", L({S("a"), S("b")})},
    {"split numeric delimiter", "split('a1b', 1)", kNull},
    {"split null", "split(null, ',')", kNull},
    {"split count", "split('a')", execution_error("split() requires 2 arguments: string, delimiter")},
    // Similarity and normalisation.
    {"edit distance", "text_edit_distance('flaw', 'lawn')", I(2)},
    {"edit distance empty", "text_edit_distance('', 'abc')", I(3)},
    {"edit distance characters", "text_edit_distance('héllo', 'hello')", I(1)},
    {"edit distance null", "text_edit_distance(null, 'a')", kNull},
    {"edit distance coerces", "text_edit_distance(12, 13)", I(1)},
    {"edit distance count", "text_edit_distance('a')", execution_error("text_edit_distance() requires 2 arguments")},
    {"normalize", "text_normalize('  Hello,   World! ')", S("hello world")},
    {"normalize drops punctuation", "text_normalize('foo-bar_baz')", S("foobarbaz")},
    {"normalize keeps one space around a dash", "text_normalize('a - b')", S("a b")},
    {"normalize lowers letters fully", "text_normalize('İx')", S("i̇x")},
    {"normalize count", "text_normalize()", execution_error("text_normalize() requires 1 argument")},
    {"jaccard both empty", "text_jaccard('', '')", F("1.0")},
    {"jaccard tokens", "text_jaccard('a b', 'b c')", F("0.3333333333333333")},
    {"jaccard separator", "text_jaccard('a,b', 'b', ',')", F("0.5")},
    {"jaccard case sensitive", "text_jaccard('A', 'a')", F("0.0")},
    {"jaccard duplicate tokens count once", "text_jaccard('a a b', 'a b')", F("1.0")},
    {"jaccard null separator", "text_jaccard('a', 'a', null)",
     execution_error("text_jaccard(): separator must be a string")},
    {"jaccard count", "text_jaccard('a')",
     execution_error("text_jaccard() requires 2-3 arguments: (a, b [, separator])")},
    {"ngrams", "text_ngrams('abcd', 2)", L({S("ab"), S("bc"), S("cd")})},
    {"ngrams characters", "text_ngrams('héj', 2)", L({S("hé"), S("éj")})},
    {"ngrams longer than text", "text_ngrams('ab', 3)", L({})},
    {"ngrams zero", "text_ngrams('ab', 0)", execution_error("text_ngrams(): n must be \u2265 1")},
    {"ngrams negative", "text_ngrams('ab', -1)", execution_error("text_ngrams(): n must be \u2265 1")},
    {"ngrams count", "text_ngrams('ab')", execution_error("text_ngrams() requires 2 arguments: (string, n)")},
    // Needles.
    {"contains list literal text", "text_contains_any('hello', '[x, \"ell\"]')", B(true)},
    {"contains list value", "text_contains_any('hello', ['x', 'llo'])", B(true)},
    {"contains skips a list among several", "text_contains_any('hello', 'x', ['ell'])", B(false)},
    {"contains empty needle", "text_contains_any('hello', '')", B(true)},
    {"contains without needles", "text_contains_any('hello')", B(false)},
    {"contains null text", "text_contains_any(null, 'a')", kNull},
    {"contains null needle", "text_contains_any('a', null)", B(false)},
    {"contains stops at the first match", "text_contains_any('hello', 'h', 1 / 0)", B(true)},
    {"contains count", "text_contains_any()", execution_error("text_contains_any() requires at least 1 argument")},
    {"starts with any", "text_starts_with_any('parse_file', 'load', 'parse')", B(true)},
    {"starts with any list text", "text_starts_with_any('parse', '[\"x\", \"y\"]')", B(false)},
    {"starts with count", "text_starts_with_any()",
     execution_error("text_starts_with_any() requires at least 1 argument")},
    // Regular expressions: a search, not a whole match.
    {"regex ignore case", "text_match_regex('Hello', 'hello', 'i')", B(true)},
    {"regex searches", "text_match_regex('abc', 'b')", B(true)},
    {"regex anchors", "text_match_regex('abc', '^b')", B(false)},
    {"regex extended flag", "text_match_regex('abc', 'a b  # letters\\n c', 'x')", B(true)},
    {"regex extended flag keeps classes", "text_match_regex('a c', 'a[ ]c', 'x')", B(true)},
    {"regex dot all", "text_match_regex('a\\nb', 'a.b', 's')", B(true)},
    {"regex unknown flag", "text_match_regex('abc', 'b', 'q')",
     execution_error("text_match_regex() unknown flag 'q'; valid: i, m, s, x, U")},
    {"regex numeric text", "text_match_regex(5, 'b')",
     execution_error("text_match_regex() expects (string, string[, string])")},
    {"regex null text", "text_match_regex(null, 5)", kNull},
    {"regex null pattern", "text_match_regex('a', null)", kNull},
    {"regex numeric flags", "text_match_regex('a', 'a', 1)",
     execution_error("text_match_regex() flags must be a string")},
    {"regex count", "text_match_regex('a')",
     execution_error("text_match_regex() requires 2 or 3 args: (text, pattern[, flags])")},
    // Names of other families, or of no family, are not answered here.
    {"lower is no function", "lower('A')", execution_error("Unknown function: lower")},
};

// gtest accepts only letters, digits and underscores in a parameter name, while the labels hold
// spaces and hyphens, hence the pass through case_name.
INSTANTIATE_TEST_SUITE_P(Calls, TextFunctions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return case_name(info.param.label); });

// The compiler's own words follow the fixed prefix; an empty flags text makes an empty group it refuses.
TEST(TextMatchRegex, ReportsTheCompilersErrorAfterItsPrefix) {
  // A plain TEST has no fixture to supply the graph, so it is fetched here. The handle stays in
  // scope for the whole test because the next line only takes a reference through it.
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Two ways to a pattern that does not compile: a sound pattern with an empty flags text, and
  // 'a(' with a group that is never closed. Leaving the flags out is a different case from passing
  // '': the table expects the two-argument search for 'b' in 'abc' to be true.
  for (const std::string call : {"text_match_regex('abc', 'b', '')", "text_match_regex('abc', 'a(')"}) {
    const std::string got = outcome_of(graph, call);
    // The helper's result already starts the way outcome_of starts an error, as the exact
    // comparisons in the table require, so it can serve as the prefix of the complete outcome.
    const std::string prefix = execution_error("text_match_regex() invalid pattern: ");
    // The size check demands some detail after the prefix; the bare prefix would fail. The detail
    // itself is left uncompared, since its wording belongs to the regex compiler.
    EXPECT_TRUE(got.starts_with(prefix) && got.size() > prefix.size()) << call << " gave " << got;
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
