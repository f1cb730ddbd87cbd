/*
 * Runs short read statements against one code graph and compares each outcome with a literal table
 * or a fragment of the failure text. A case flows from the instantiation lists through the
 * parameterised fixture into one shared checking function, which decides between the two outcomes.
 * The test bodies differ only in which stored form of the graph they pass in, so each case runs
 * four times and its expectation has to hold for all four forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// Property access on variables and computed values, subscripts, and the clause words that stay usable as names.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// One statement with its expected outcome. Exactly one of rows and error is checked: a non-empty
// error means the statement must fail, otherwise it must succeed with these rows.
struct AccessCase {
  // Becomes the test's name through case_name. GoogleTest needs the names within one instantiation
  // to be distinct, so two cases of a suite cannot share a label.
  std::string label;
  std::string text;
  // One string per row with the columns joined by " | ": RETURN m.a, m.b on {a: 1} gives I(1) + "
  // | Null". The vectors are compared whole, so row order and row count both matter.
  std::vector<std::string> rows;
  // The statement's failure text; the rows are not read when it is set.
  std::string error = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AccessCase. It makes a failing test show the statement itself.
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.text; }

// Every TEST_P of this fixture runs for every case of every INSTANTIATE_TEST_SUITE_P naming it, so
// one added case adds four tests.
class ValueAccess : public SharedCodeGraphTest<AccessCase> {};

// Returns void because the ASSERT macros leave the function with a plain return. They end only
// this helper, not the calling test, which is why the tests do nothing after calling it.
void expect_table_or_error(const DirGraph& graph, const AccessCase& c) {
  const auto result = execute_read(graph, c.text, ExecuteOptions{});
  // The error text alone picks the branch. Empty rows with an empty error, as in "FINISH ends a
  // read", therefore demand a successful run that gives no rows.
  if (!c.error.empty()) {
    // The streamed part is evaluated only when the assertion fails, that is when a result exists,
    // so dereferencing it here is valid. The error() after the success assertion below relies on
    // the same rule.
    ASSERT_FALSE(result.has_value()) << shown_rows(*result).size() << " rows";
    // A substring match, so a case may give just the telling part: "property 'a' from List(" stops
    // before the elements, and "nobody" asks only that the variable be named.
    EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

TEST_P(ValueAccess, GivesTheTableOrTheError) { expect_table_or_error(*graph_, GetParam()); }
// The same graph in disk mode: properties read through the mapped topology and the column stores.
TEST_P(ValueAccess, GivesTheTableOrTheErrorOnADiskGraph) { expect_table_or_error(disk_graph(), GetParam()); }
// Saved and opened again: every value comes from the root's files.
TEST_P(ValueAccess, GivesTheTableOrTheErrorOnAReopenedDiskGraph) {
  expect_table_or_error(reopened_disk_graph(), GetParam());
}
// Opened in mapped mode: column-backed values come from the mapped column files.
TEST_P(ValueAccess, GivesTheTableOrTheErrorOnAMappedGraph) { expect_table_or_error(mapped_graph(), GetParam()); }

// Null is the exception among the scalars: null.a gives Null instead of a type error, as does a
// key missing from a map. Text is judged by its content: '  {a: 1}' reads as a map despite the
// leading blanks, so s.a gives 1 and s.b gives Null, while 'abc' is refused like a number.
INSTANTIATE_TEST_SUITE_P(
    Properties, ValueAccess,
    ::testing::Values(
        // A number, boolean, list or plain text has no properties: reading one is a type error, not the value.
        AccessCase{"projected integer", "WITH 5 AS x RETURN x.anything", {},
                   "Type mismatch: cannot read property 'anything' from Int64(5): properties are read from nodes, "
                   "relationships, maps, points and temporal values"},
        AccessCase{"projected float", "WITH 42.45 AS x RETURN x.num", {}, "property 'num' from Float64(42.45)"},
        AccessCase{"projected boolean", "WITH false AS x RETURN x.num", {}, "property 'num' from Boolean(false)"},
        AccessCase{"projected null", "WITH null AS x RETURN x.a", {"Null"}},
        AccessCase{"projected map", "WITH {a: 1} AS m RETURN m.a, m.b", {I(1) + " | Null"}},
        AccessCase{"projected map text after blanks", "WITH '  {a: 1}' AS s RETURN s.a, s.b", {I(1) + " | Null"}},
        AccessCase{"projected plain text", "WITH 'abc' AS s RETURN s.a", {}, "property 'a' from String(\"abc\")"},
        AccessCase{"projected list", "WITH [123, true] AS l RETURN l.a", {}, "property 'a' from List("},
        AccessCase{"node carried by WITH", "MATCH (f {name: 'main'}) WITH f AS g RETURN g.lines", {I(30)}},
        AccessCase{"relationship type", "MATCH ({name: 'left'})-[r]->() RETURN r.type", {S("CALLS")}},
        AccessCase{"unbound variable", "MATCH (f {name: 'main'}) RETURN nobody.name", {}, "nobody"},
        AccessCase{"computed scalar has no properties", "RETURN (5).a", {}, "property 'a' from Int64(5)"},
        AccessCase{"computed map", "RETURN ({a: 1}).a", {I(1)}},
        AccessCase{"computed map text", "RETURN '{a: 1, b: \"x\"}'.b, '{a: 1}'.c", {S("x") + " | Null"}}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return cypher::testing::case_name(info.param.label); });

// Negative positions count from the end: in a list of three, -3 is the first element, 10, while -4
// falls before it and 3 lies past the last position, 2; both give Null, not an error. A null
// container or null position also gives Null. Wrong types do fail, and nothing is converted: the
// text '0' is no list position, and neither is 1.0 although it is a whole number.
INSTANTIATE_TEST_SUITE_P(
    Subscripts, ValueAccess,
    ::testing::Values(
        AccessCase{"negative position", "RETURN [10, 20, 30][-3]", {I(10)}},
        AccessCase{"before the start", "RETURN [10, 20, 30][-4]", {"Null"}},
        AccessCase{"past the end", "RETURN [10, 20, 30][3]", {"Null"}},
        AccessCase{"missing key", "RETURN {a: 1}['b']", {"Null"}},
        AccessCase{"null container", "RETURN null['a']", {"Null"}},
        AccessCase{"null position", "RETURN [1][null]", {"Null"}},
        AccessCase{"relationship type by key", "MATCH ({name: 'left'})-[r]->() RETURN r['type']", {S("CALLS")}},
        AccessCase{"text key on a number", "RETURN 5['a']", {},
                   "String index requires a map, node, or relationship; got Int64(5)"},
        AccessCase{"text key on a list", "RETURN [1]['0']", {},
                   "String index requires a map, node, or relationship; got List("},
        AccessCase{"float position", "RETURN [1][1.0]", {}, "List index must be an integer, got Float64(1.0)"},
        AccessCase{"position on a number", "RETURN 5[0]", {}, "A list index expects a list, got Int64"}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return cypher::testing::case_name(info.param.label); });

// main -CALLS 10-> helper -CALLS 20-> util: the comprehension walks the path's own indexes, in path order.
INSTANTIATE_TEST_SUITE_P(
    PathComprehensions, ValueAccess,
    ::testing::Values(
        AccessCase{"nodes of a path", "MATCH p = ({name: 'main'})-[:CALLS]->({name: 'helper'})-[:CALLS]->() "
                                      "RETURN [x IN nodes(p) | x.name]",
                   {"List([String(\"main\"), String(\"helper\"), String(\"util\")])"}},
        AccessCase{"nodes with a filter", "MATCH p = ({name: 'main'})-[:CALLS]->({name: 'helper'})-[:CALLS]->() "
                                          "RETURN [x IN nodes(p) WHERE x.lines > 10 | x.name]",
                   {"List([String(\"main\"), String(\"helper\")])"}},
        AccessCase{"k hops give k + 1 nodes", "MATCH p = ({name: 'left'})-->() RETURN [x IN nodes(p) WHERE true | 1]",
                   {"List([Int64(1), Int64(1)])"}},
        AccessCase{"relationships keep path order",
                   "MATCH p = ({name: 'main'})-[:CALLS]->({name: 'helper'})-[:CALLS]->() "
                   "RETURN [r IN relationships(p) WHERE r.line > 5 | r.line], [r IN rels(p) | r.type]",
                   {"List([Int64(10), Int64(20)]) | List([String(\"CALLS\"), String(\"CALLS\")])"}},
        AccessCase{"the variable hides a bound node of the same name",
                   "MATCH p = ({name: 'left'})-->(x) RETURN [x IN nodes(p) | x.name], x.name",
                   {"List([String(\"left\"), String(\"right\")]) | " + S("right")}},
        AccessCase{"a failing mapping fails the comprehension",
                   "MATCH p = ({name: 'left'})-->() RETURN [x IN nodes(p) | [1][x.name]]", {},
                   "String index requires a map, node, or relationship; got List([Int64(1)])"}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return cypher::testing::case_name(info.param.label); });

// FILTER, FINISH, OFFSET, INSERT and NODETACH DELETE are clause words only where a clause may begin.
INSTANTIATE_TEST_SUITE_P(
    SoftClauseKeywords, ValueAccess,
    ::testing::Values(
        AccessCase{"Filter in mixed case", "MATCH (f:Function) Filter f.lines > 20 RETURN f.name", {S("main")}},
        AccessCase{"oFfSeT in mixed case", "MATCH (f:Function) RETURN f.name ORDER BY f.name oFfSeT 8", {S("util")}},
        AccessCase{"FINISH ends a read", "MATCH (f:Function) FINISH", {}},
        AccessCase{"filters is a name", "MATCH (filters:Function {name: 'main'}) RETURN filters.lines", {I(30)}},
        AccessCase{"offsets is a name", "WITH 2 AS offsets RETURN offsets", {I(2)}},
        AccessCase{"NODETACH without DELETE", "MATCH (n) NODETACH n", {}, "Unexpected token at start of clause: NODETACH"},
        AccessCase{"NODETACH at the end", "MATCH (n) NODETACH", {}, "NODETACH"}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
