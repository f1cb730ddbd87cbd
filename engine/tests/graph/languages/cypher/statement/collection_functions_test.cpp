/*
 * Runs a table of Cypher calls against the shared code graph in four storage forms and compares
 * each outcome, value or error, with one expected string. Each row goes through expect_answer,
 * which turns its text into a statement, executes it and renders the single cell or the error
 * message. The four parameterized tests differ only in the graph they pass, so an answer that
 * depends on the storage form fails in that form's test alone. The fixture builds the in-memory
 * graph before the first test and derives the other forms from it on demand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// size, length, head, last, tail, reverse, range, coalesce and toBoolean through whole statements.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct CallCase {
  // Becomes the test's name through case_name; GoogleTest requires parameter names to be distinct
  // within an instantiation, so labels must not repeat.
  std::string label;
  // An expression returned alone, or a whole statement when it begins with MATCH.
  std::string text;
  // The one cell's debug rendering, or "error: " and the statement's error message.
  std::string expected;
  // Handed to the execution options as the work budget. It stays the last member with a default so
  // that rows can leave it out; the two budget rows give 100, which a range() of 1000 items
  // exceeds.
  std::optional<std::uint64_t> max_work_units = std::nullopt;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CallCase. A failing case then shows its statement text instead of a dump of the struct's
// bytes.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.text; }

// The base template's static graphs exist once per case type, so this suite shares none with a
// suite built over another case struct.
class CollectionFunctions : public SharedCodeGraphTest<CallCase> {};

void expect_answer(const DirGraph& graph, const CallCase& c) {
  ExecuteOptions options;
  options.max_work_units = c.max_work_units;
  // The prefix test is case-sensitive and knows no other clause: a row starting with WITH or
  // UNWIND would be wrapped in RETURN as if it were an expression. For example "size([1, 2, 3])"
  // runs as "RETURN size([1, 2, 3]) AS v".
  const std::string statement = c.text.starts_with("MATCH") ? c.text : "RETURN " + c.text + " AS v";
  const auto result = execute_read(graph, statement, options);
  // Success and failure end up in the same string, so one expected column serves both; the "error:
  // " prefix matches the one that execution_error puts before its message.
  std::string got;
  if (!result) {
    got = "error: " + result.error().message();
  } else {
    const std::vector<std::string> rows = shown_rows(*result);
    // A case must yield exactly one row. Another count becomes text such as "<0 rows>", which
    // fails the comparison with a readable reason instead of indexing an empty vector.
    got = rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
  }
  // The whole string is compared, so a change in the wording of an engine error needs the matching
  // rows changed too.
  EXPECT_EQ(got, c.expected);
}

TEST_P(CollectionFunctions, AnswerExactly) { expect_answer(*graph_, GetParam()); }
// Paths and properties read from the same graph in disk mode, and from it saved and opened again.
TEST_P(CollectionFunctions, AnswerExactlyOnADiskGraph) { expect_answer(disk_graph(), GetParam()); }
// The reopened graph is made from the in-memory one and not from the disk graph of the test above,
// so this test also works when run alone.
TEST_P(CollectionFunctions, AnswerExactlyOnAReopenedDiskGraph) { expect_answer(reopened_disk_graph(), GetParam()); }
TEST_P(CollectionFunctions, AnswerExactlyOnAMappedGraph) { expect_answer(mapped_graph(), GetParam()); }

// Several rows sit on exact limits. At the range() ceiling, 8388608 items of 32 bytes make
// 268435456 bytes, which is 256 MiB; one more item gives the 268435488 in the message. Near the
// integer limit, 9223372036854775805 plus the step 5 would pass 9223372036854775807, so the list
// must end there without wrapping round. The 'é' takes two bytes in UTF-8, so "héllo" tells 5
// characters from 6 bytes. The two-hop path has one match, main to helper to util, as
// expect_answer needs.
const std::vector<CallCase> kCases = {
    // size and length.
    {"size of text counts characters", "size('héllo')", I(5)},
    {"size of list", "size([1, 2, 3])", I(3)},
    {"size of map", "size({a: 1, b: 2})", I(2)},
    {"size of null", "size(null)", kNull},
    {"size of integer", "size(5)", execution_error("size() expects a list or a string, got Int64")},
    {"size without argument", "size()", execution_error("size() requires at least one argument")},
    {"length of a bound path", "MATCH p = ({name: 'main'})-[:CALLS*2]->(b) RETURN length(p)", I(2)},
    {"length of a one hop path", "MATCH p = ({name: 'left'})-[:CALLS]->() RETURN length(p)", I(1)},
    {"length of text", "length('abc')", I(3)},
    {"length of boolean", "length(true)", execution_error("length() expects a list, a string or a path, got Boolean")},
    // head, last, tail.
    {"head", "head([1, 2])", I(1)},
    {"head of empty", "head([])", kNull},
    {"head of null", "head(null)", kNull},
    {"head reads list text", "head('[1, 2]')", I(1)},
    {"head of integer", "head(5)", execution_error("head() expects a list, got Int64")},
    {"head count", "head([1], [2])", execution_error("head() requires 1 argument")},
    {"last", "last([1, 2, 3])", I(3)},
    {"last of empty", "last([])", kNull},
    {"last count", "last()", execution_error("last() requires 1 argument")},
    {"tail", "tail([1, 2, 3])", L({I(2), I(3)})},
    {"tail of empty", "tail([])", L({})},
    {"tail of null", "tail(null)", kNull},
    {"tail reads list text", "tail('[1, 2]')", L({I(2)})},
    {"tail of integer", "tail(1)", execution_error("tail() expects a list, got Int64")},
    {"tail count", "tail()", execution_error("tail() requires 1 argument")},
    // reverse.
    {"reverse list", "reverse([1, 'a', null])", L({kNull, S("a"), I(1)})},
    {"reverse list text is a list", "reverse('[1, 2, 3]')", L({I(3), I(2), I(1)})},
    {"reverse text by characters", "reverse('héllo')", S("olléh")},
    {"reverse integer is text", "reverse(123)", S("321")},
    {"reverse null", "reverse(null)", kNull},
    {"reverse count", "reverse()", execution_error("reverse() requires 1 argument")},
    // coalesce.
    {"coalesce first non null", "coalesce(null, 1, 2)", I(1)},
    {"coalesce leaves later arguments unevaluated", "coalesce(null, 1, 1 / 0)", I(1)},
    {"coalesce all null", "coalesce(null, null)", kNull},
    {"coalesce of nothing", "coalesce()", kNull},
    {"coalesce over a missing property", "MATCH (f {name: 'util'}) RETURN coalesce(f.missing, f.name)", S("util")},
    // range.
    {"range with step", "range(0, 10, 3)", L({I(0), I(3), I(6), I(9)})},
    {"range descending", "range(10, 0, -3)", L({I(10), I(7), I(4), I(1)})},
    {"range against its step", "range(5, 1)", L({})},
    {"range of one", "range(1, 1)", L({I(1)})},
    {"range truncates float bounds", "range(0, 3.9)", L({I(0), I(1), I(2), I(3)})},
    {"range reads integer text", "range('1', 2)", L({I(1), I(2)})},
    {"range ends at the integer limit", "range(9223372036854775800, 9223372036854775807, 5)",
     L({I(9223372036854775800), I(9223372036854775805)})},
    {"range over the whole integer line", "range(-9223372036854775807 - 1, 9223372036854775807)",
     execution_error("range() allocation size overflow")},
    {"range allocation overflow", "range(0, 9223372036854775807, 8)",
     execution_error("range() allocation size overflow")},
    {"range at the ceiling", "size(range(0, 8388607))", I(8388608)},
    {"range past the ceiling", "range(0, 8388608)",
     execution_error(
         "range() would materialize 8388609 items (268435488 bytes), exceeding the 256 MiB collection safety "
         "limit")},
    {"range zero step", "range(1, 10, 0)", execution_error("range() step must not be zero")},
    {"range null bound", "range(0, null)", execution_error("Expected integer, got Null")},
    {"range word bound", "range(0, 'x')", execution_error("Cannot convert 'x' to integer")},
    {"range count", "range(1)", execution_error("range() requires 2 or 3 arguments: range(start, end[, step])")},
    // A bound read from the row keeps the call out of constant folding, so it is evaluated (and charged) once.
    {"range charges the work budget", "MATCH (f {name: 'util'}) RETURN range(1, f.lines * 200)",
     execution_error(
         "Query produced 1000 items while executing range(), exceeding the max_work_units budget of 100. Add a "
         "LIMIT clause or raise max_work_units."),
     100},
    // Constant folding tries the call first; its failed attempt leaves no charge behind, so the count is the call's.
    {"constant range charged once", "range(1, 1000)",
     execution_error(
         "Query produced 1000 items while executing range(), exceeding the max_work_units budget of 100. Add a "
         "LIMIT clause or raise max_work_units."),
     100},
    // toBoolean.
    {"to boolean any case", "toBoolean('TRUE')", B(true)},
    {"to boolean false", "toBoolean('fAlSe')", B(false)},
    {"to boolean untrimmed", "toBoolean(' true')", kNull},
    {"to boolean other text", "toBoolean('yes')", kNull},
    {"to boolean boolean", "toBoolean(false)", B(false)},
    {"to boolean null", "toBoolean(null)", kNull},
    {"to boolean integer", "toBoolean(1)", execution_error("toBoolean() expects a boolean or a string, got Int64")},
    {"to boolean count", "toBoolean()", execution_error("toboolean() requires at least one argument")},
};

// Combines each row with each of the four tests above, so a new row is checked in all storage
// forms without further code.
INSTANTIATE_TEST_SUITE_P(Calls, CollectionFunctions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
