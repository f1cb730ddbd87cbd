/*
 * Runs Cypher read statements against a small code graph and compares the rendered result rows
 * with the expected ones. The two case tables feed one parameterised suite, whose test bodies hand
 * the same case to expect_table with the graph held in memory, on disk, reopened from disk, or
 * mapped. A statement must therefore give the same rows whichever storage answers it. The expected
 * rows are tied to the contents of the shared fixture graph, so a node or edge added there can
 * change counts in both tables.
 */
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The tables fill this aggregate by position, so reordering the fields would break or silently
// change the cases. The last two fields have defaults and are mostly left out. A case that needs
// params must also write ordered, as "parameter in pattern" does with its explicit true.
struct StatementCase {
  // Becomes the last part of the test name through case_name. GoogleTest rejects duplicate names,
  // so two labels in one table must not give the same name.
  std::string label;
  // Handed to execute_read unchanged, with parameters left as $name placeholders and not spliced
  // into the text.
  std::string text;
  // One string per row, with cells joined by " | " in the form shown_rows prints, such as Null or
  // Boolean(true). Repeated rows are listed as often as they occur: "variable length one to two"
  // names util twice, once for the direct call from main and once for the path through helper.
  std::vector<std::string> rows;
  // Statements without ORDER BY are compared as sorted row lists.
  bool ordered = true;
  // Values for the statement's $ placeholders, keyed without the dollar sign: {"n", 3} answers $n.
  // Empty for statements that use none.
  param::QueryParams params = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatementCase. A failing case then shows its query instead of a dump of the struct's bytes.
void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.text; }

// The template argument makes GetParam() return a StatementCase. The graphs come from the base
// class, so the tests here only choose which one to query.
class ReadStatements : public SharedCodeGraphTest<StatementCase> {};

// Returns void because ASSERT_TRUE leaves the function with a plain return. That return ends only
// this helper and not the calling test, which is enough while the call is the last statement of
// each test body.
void expect_table(const DirGraph& graph, const StatementCase& c) {
  ExecuteOptions options;
  // Stores a pointer into the case and not a copy, so c has to outlive the execution. The
  // parameter object that GoogleTest keeps for the running test does.
  options.params = &c.params;
  const auto result = execute_read(graph, c.text, options);
  // Has to be an ASSERT: the next step dereferences result, which holds no table when the
  // statement failed. The error message is printed so that a refused statement explains itself.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Comparing rendered text checks the kind of a value along with the value, since a cell reads
  // Int64(10) and not just 10.
  std::vector<std::string> got = shown_rows(*result);
  // A copy, because the case is const and the sort below reorders the list.
  std::vector<std::string> want = c.rows;
  // Sorting both sides drops only the row order. Duplicates stay, so a row returned once too often
  // still fails, and so does a swapped column. The db.labels() and db.relationshipTypes() cases
  // have no ORDER BY yet leave ordered at true, which pins the order the procedures give.
  if (!c.ordered) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
  }
  EXPECT_EQ(got, want);
}

// The in-memory graph is the baseline: a case that fails here too points at the statement, while
// one that fails only in the tests below points at the storage.
TEST_P(ReadStatements, GiveTheExpectedTable) { expect_table(*graph_, GetParam()); }

// The same graph written into a disk root reads its nodes, edges and adjacency from the mapped files.
TEST_P(ReadStatements, GiveTheExpectedTableOnADiskGraph) { expect_table(disk_graph(), GetParam()); }
// Saved and opened again, the disk graph reads ids, titles and properties from its column files and the
// relationships' properties from its edge property store.
TEST_P(ReadStatements, GiveTheExpectedTableOnAReopenedDiskGraph) { expect_table(reopened_disk_graph(), GetParam()); }
// Saved and opened again in mapped mode: ids, titles and properties come from the mapped column files.
TEST_P(ReadStatements, GiveTheExpectedTableOnAMappedGraph) { expect_table(mapped_graph(), GetParam()); }

// Some expected values need working out. From ping, CALLS*1..2 in both directions gives 4 paths:
// two edges to pong, then two ways back over the other edge, as no relationship repeats within a
// path. Sum over 3000 numbers from 1000000 is 3000000000 + 4498500 = 3004498500. For x in [1, 1,
// 2, 3] with WHERE x > 1, the filter has to see 2 and 3 before DISTINCT collapses x % 2; keeping
// only the first source row of odd = 1, where x is 1, would lose that result.
const std::vector<StatementCase> kStatementShapes = {
    {"label scan", "MATCH (f:Function) WHERE f.lines > 10 RETURN f.name ORDER BY f.name", {S("helper"), S("main")}},
    {"inline property", "MATCH (f:Function {name: 'util'}) RETURN f.lines", {I(5)}},
    {"inline property numeric across kinds", "MATCH (f:Function {lines: 5.0}) RETURN f.name", {S("util")}},
    {"id anchor without label", "MATCH (n {id: 'cls:Widget'}) RETURN n.name", {S("Widget")}},
    {"no label no property", "MATCH (n) RETURN count(n)", {I(13)}},
    {"outgoing",
     "MATCH (:Function {name: 'main'})-[:CALLS]->(b) RETURN b.name ORDER BY b.name",
     {S("helper"), S("util")}},
    {"incoming",
     "MATCH (f:Function {name: 'util'})<-[:CALLS]-(c) RETURN c.name ORDER BY c.name",
     {S("helper"), S("main")}},
    {"both directions",
     "MATCH (f {name: 'helper'})-[:CALLS]-(x) RETURN x.name ORDER BY x.name",
     {S("main"), S("util")}},
    {"self loop undirected once", "MATCH ({name: 'recur'})-[r:CALLS]-(b) RETURN b.name", {S("recur")}},
    {"self loop directed", "MATCH (a {name: 'recur'})-[:CALLS]->(a) RETURN a.name", {S("recur")}},
    {"repeated variable closes a cycle",
     "MATCH (a)-[:CALLS]->(b)-[:CALLS]->(a) RETURN a.name, b.name",
     {S("ping") + " | " + S("pong"), S("pong") + " | " + S("ping")},
     false},
    {"incoming binds hop order",
     "MATCH (u {name: 'util'})<-[r:CALLS]-(m {name: 'main'}) RETURN r.line, r.type",
     {I(11) + " | " + S("CALLS")}},
    {"type list",
     "MATCH (:File {name: 'a.py'})-[:IMPORTS|DEFINES]->(x) RETURN x.name ORDER BY x.name",
     {S("b.py"), S("helper"), S("main")}},
    {"unknown type matches nothing", "MATCH (a)-[:NOPE]->(b) RETURN count(*)", {I(0)}},
    {"relationship property map",
     "MATCH (a)-[:CALLS {line: 20}]->(b) RETURN a.name, b.name",
     {S("helper") + " | " + S("util")}},
    {"target label filters the far node",
     "MATCH (:Class {name: 'Widget'})-[:HAS_METHOD]->(m:Function) RETURN count(m)",
     {I(2)}},
    {"target label refuses", "MATCH (:Class {name: 'Widget'})-[:HAS_METHOD]->(m:File) RETURN count(m)", {I(0)}},
    {"relationship used once per match", "MATCH ({name: 'left'})-[r1]-(y)-[r2]-(z) RETURN count(*)", {I(0)}},
    {"variable length one to two",
     "MATCH ({name: 'main'})-[:CALLS*1..2]->(b) RETURN b.name ORDER BY b.name",
     {S("helper"), S("util"), S("util")}},
    {"variable length exactly two", "MATCH ({name: 'main'})-[:CALLS*2]->(b) RETURN b.name", {S("util")}},
    {"variable length from zero",
     "MATCH ({name: 'main'})-[:CALLS*0..1]->(b) RETURN b.name ORDER BY b.name",
     {S("helper"), S("main"), S("util")}},
    {"variable length relationship list",
     "MATCH ({name: 'main'})-[rs:CALLS*2]->(b) RETURN [r IN rs | r.line]",
     {"List([Int64(10), Int64(20)])"}},
    {"variable length cycle in both directions", "MATCH (a {name: 'ping'})-[:CALLS*1..2]-(b) RETURN count(*)", {I(4)}},
    {"two hop distinct callers",
     "MATCH (f:Function {name: 'util'})<-[:CALLS]-()<-[:CALLS]-(c) RETURN DISTINCT c.name",
     {S("main")}},
    {"path variable bound per match",
     "MATCH p = ({name: 'main'})-[:CALLS*1..2]->({name: 'util'}) RETURN count(p)",
     {I(2)}},
    {"several patterns join on a shared node",
     "MATCH (c:Class)-[:HAS_METHOD]->(m), (file:File)-[:DEFINES]->(m) RETURN c.name, m.name, file.name ORDER BY m.name",
     {S("Widget") + " | " + S("helper") + " | " + S("a.py"), S("Widget") + " | " + S("util") + " | " + S("b.py")}},
    {"cartesian product", "MATCH (c:Class), (f:File) RETURN count(*)", {I(4)}},
    {"second MATCH anchored by the first",
     "MATCH (c:Class {name: 'Widget'}) MATCH (c)-[:HAS_METHOD]->(m)<-[:CALLS]-(caller) RETURN DISTINCT caller.name "
     "ORDER BY caller.name",
     {S("helper"), S("main")}},
    {"second MATCH anchored on each row of the first",
     "MATCH (k:Class)-[:HAS_METHOD]->(f:Function) MATCH (f)<-[:CALLS]-(c) RETURN k.name, f.name, c.name",
     {S("Widget") + " | " + S("helper") + " | " + S("main"), S("Widget") + " | " + S("util") + " | " + S("main"),
      S("Widget") + " | " + S("util") + " | " + S("helper"), S("Gadget") + " | " + S("ping") + " | " + S("pong")},
     false},
    {"second MATCH anchored on each row of the first and fixing a property",
     "MATCH (k:Class)-[:HAS_METHOD]->(f:Function) MATCH (f {name: 'util'})<-[:CALLS]-(c) RETURN k.name, c.name",
     {S("Widget") + " | " + S("main"), S("Widget") + " | " + S("helper")},
     false},
    {"optional match without a match keeps the row",
     "MATCH (f:Function {name: 'lonely'}) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN f.name, g.name",
     {S("lonely") + " | Null"}},
    {"optional match with matches",
     "MATCH (f:Function {name: 'main'}) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN g.name ORDER BY g.name",
     {S("helper"), S("util")}},
    {"optional match with its own where",
     "MATCH (f:Function {name: 'main'}) OPTIONAL MATCH (f)-[:CALLS]->(g) WHERE g.name = 'nothing' RETURN f.name, g",
     {S("main") + " | Null"}},
    {"label union",
     "MATCH (n:Class|File) RETURN n.name ORDER BY n.name",
     {S("Gadget"), S("Widget"), S("a.py"), S("b.py")}},
    {"where with or keeps residual",
     "MATCH (f:Function) WHERE f.name = 'main' OR f.name = 'util' RETURN f.name ORDER BY f.name",
     {S("main"), S("util")}},
    {"with carries a variable for its where",
     "MATCH (f:Function) WITH f.name AS name WHERE f.lines > 10 RETURN name ORDER BY name",
     {S("helper"), S("main")}},
    {"where after with distinct reads an item through its source",
     "MATCH (f:Function) WITH DISTINCT f.lines AS lines WHERE f.lines < 4 RETURN lines ORDER BY lines",
     {I(1), I(2), I(3)}},
    {"where after with distinct reads a value the with does not pass on",
     "UNWIND [1, 1, 2, 3] AS x WITH DISTINCT x % 2 AS odd WHERE x > 1 RETURN * ORDER BY odd", {I(0), I(1)}},
    {"order by skip limit",
     "MATCH (f:Function) RETURN f.name ORDER BY f.lines DESC, f.name SKIP 1 LIMIT 2",
     {S("helper"), S("recur")}},
    {"in-degree top",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c) AS n ORDER BY n DESC, f.name LIMIT 2",
     {S("util") + " | " + I(2), S("helper") + " | " + I(1)}},
    // An aggregate as the list of a quantifier or of reduce is computed per group first.
    {"aggregate inside a quantifier and reduce",
     "MATCH (f:Function) RETURN all(n IN collect(f.lines) WHERE n > 0), any(n IN collect(f.lines) WHERE n > 20), "
     "reduce(s = 0, n IN collect(f.lines) | s + n)",
     {"Boolean(true) | Boolean(true) | " + I(66)}},
    {"aggregate inside a quantifier per group",
     "MATCH (c:Class)-[:HAS_METHOD]->(m) RETURN c.name, single(n IN collect(m.lines) WHERE n > 10) ORDER BY c.name",
     {S("Gadget") + " | Boolean(false)", S("Widget") + " | Boolean(true)"}},
    {"unwind", "UNWIND [3, 1, 2] AS x RETURN x ORDER BY x", {I(1), I(2), I(3)}},
    {"unwind drives a match",
     "UNWIND ['main', 'util'] AS n MATCH (f:Function {name: n}) RETURN f.lines ORDER BY f.lines",
     {I(5), I(30)}},
    // The rows past SKIP + LIMIT are never made: a million-element list is not unwound whole.
    {"unwind stops at a later limit", "UNWIND range(1000000, 2000000) AS i WITH i LIMIT 3000 RETURN sum(i)",
     {I(3004498500)}},
    {"unwind cap counts the skipped rows", "UNWIND [1, 2, 3] AS i WITH i AS j SKIP 1 LIMIT 1 RETURN j", {I(2)}},
    {"unwound node matches as the bound node",
     "MATCH (:Class {name: 'Widget'})-[:HAS_METHOD]->(m) WITH collect(m) AS ms UNWIND ms AS m2 "
     "MATCH (m2)-[:CALLS]->(u) RETURN m2.name, u.name",
     {S("helper") + " | " + S("util")}},
    {"parameter in pattern",
     "MATCH (f:Function {name: $name}) RETURN f.lines",
     {I(12)},
     true,
     param::QueryParams{{"name", Value::string("helper")}}},
    {"parameter in where",
     "MATCH (f:Function) WHERE f.lines = $n RETURN f.name ORDER BY f.name",
     {S("ping"), S("pong")},
     true,
     param::QueryParams{{"n", Value::int64(3)}}},
    {"labels procedure", "CALL db.labels() YIELD label RETURN label", {S("Class"), S("File"), S("Function")}},
    {"relationship types procedure",
     "CALL db.relationshipTypes()",
     {S("CALLS"), S("DEFINES"), S("HAS_METHOD"), S("IMPORTS")}},
    {"return without match", "RETURN 1 + 1 AS two", {I(2)}},
    {"match after empty match is not run", "MATCH (x:Nothing) MATCH (y) RETURN count(*)", {I(0)}},
};

// Labels hold spaces, hyphens and commas, which GoogleTest does not accept in test names, so they
// pass through case_name first.
INSTANTIATE_TEST_SUITE_P(Shapes, ReadStatements, ::testing::ValuesIn(kStatementShapes),
                         [](const auto& info) { return case_name(info.param.label); });

// Expected text for a list holding exactly one label, since labels() returns a list even for a
// node with a single label. label_list("Class") + " | " + I(2) is the whole row for the two
// classes.
std::string label_list(std::string_view label) { return "List([" + S(label) + "])"; }

// labels() and type() answer in every clause an expression may stand in, not only where a fused count
// happens to recognise them.
const std::vector<StatementCase> kGraphFunctions = {
    {"labels in return", "MATCH (f:Function {name: 'main'}) RETURN labels(f)", {label_list("Function")}},
    {"labels in with", "MATCH (c:Class {name: 'Widget'}) WITH labels(c) AS l RETURN l", {label_list("Class")}},
    {"labels in where", "MATCH (n) WHERE labels(n) = ['File'] RETURN n.name ORDER BY n.name", {S("a.py"), S("b.py")}},
    {"labels in order by",
     "MATCH (n) WHERE n.name IN ['main', 'Widget', 'b.py'] RETURN n.name ORDER BY labels(n)[0] DESC",
     {S("main"), S("b.py"), S("Widget")}},
    {"labels as a fused grouping key",
     "MATCH (n) RETURN labels(n) AS l, count(*) AS c ORDER BY c, l[0]",
     {label_list("Class") + " | " + I(2), label_list("File") + " | " + I(2), label_list("Function") + " | " + I(9)}},
    {"labels as a grouping key",
     "MATCH (n:Class) RETURN labels(n) AS l, count(*) AS c",
     {label_list("Class") + " | " + I(2)}},
    {"labels inside an aggregate",
     "MATCH (n:File) RETURN collect(labels(n)[0]) AS l",
     {"List([" + S("File") + ", " + S("File") + "])"}},
    {"labels of a collected node",
     "MATCH (n:Class {name: 'Gadget'}) WITH collect(n) AS ns RETURN labels(ns[0])",
     {label_list("Class")}},
    {"labels of null", "RETURN labels(null)", {"Null"}},
    // A name bound again by a comprehension stands for its elements, not for what it was bound to outside.
    {"labels inside a comprehension over a path's nodes",
     "MATCH p = (:Class {name: 'Gadget'})-[:HAS_METHOD]->() RETURN [p IN nodes(p) | labels(p)[0]], length(p)",
     {"List([" + S("Class") + ", " + S("Function") + "]) | " + I(1)}},
    {"type in return",
     "MATCH (:File {name: 'a.py'})-[r]->(x) RETURN type(r) ORDER BY type(r)",
     {S("DEFINES"), S("DEFINES"), S("IMPORTS")}},
    {"type in with and where",
     "MATCH (:File {name: 'a.py'})-[r]->(x) WITH type(r) AS t, x WHERE t = 'IMPORTS' RETURN x.name",
     {S("b.py")}},
    {"type as a fused grouping key",
     "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c ORDER BY t",
     {S("CALLS") + " | " + I(7), S("DEFINES") + " | " + I(3), S("HAS_METHOD") + " | " + I(3),
      S("IMPORTS") + " | " + I(1)}},
    {"type as a grouping key",
     "MATCH (:File)-[r]->() RETURN type(r) AS t, count(*) AS c ORDER BY t",
     {S("DEFINES") + " | " + I(3), S("IMPORTS") + " | " + I(1)}},
    {"type of a value that is no relationship", "RETURN type(1)", {"Null"}},
};

// The separate prefix keeps these names apart from the Shapes ones, so a label may recur across
// the two tables. The grouped counts check against the first table: 2 classes, 2 files and 9
// functions make the 13 nodes that "no label no property" counts. In that grouping Class and File
// tie at 2, and l[0] settles their order.
INSTANTIATE_TEST_SUITE_P(GraphFunctions, ReadStatements, ::testing::ValuesIn(kGraphFunctions),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
