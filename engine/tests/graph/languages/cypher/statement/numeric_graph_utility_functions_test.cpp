/*
 * Runs single Cypher statements through execute_read and compares the one cell they return, or the
 * error that ends them, with an expected string. Three case tables feed the same parameterized
 * fixture, and each row passes through three test bodies, which run it on the fixture's graph, on
 * a disk graph before and after reopening, and on a mapped graph. One expected text therefore has
 * to hold for every storage form. answer_of folds rows, errors and unexpected row counts into
 * plain text, so a table row needs nothing but strings. The last test stands apart from the tables
 * because its expected ids are looked up in the graph at run time.
 */
#include <gtest/gtest.h>

#include <string>

#include "code_graph_fixture.hpp"

#include "graph/dir_graph/store_reads.hpp"


// The numeric, graph and utility functions run through whole statements on the small code graph: each case is
// one statement with one cell, or the exact text of the error that ends it.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Rows are filled by position and all three members are strings, so swapping the statement and the
// expected text still compiles and shows up only as a failing test.
struct CallCase {
  // Goes through case_name to become the test's name. GoogleTest requires these names to be unique
  // within one instantiation, so two labels in a table must not map to the same name.
  std::string label;
  std::string text;
  // The cell's debug rendering, or "error: " and the statement's error text.
  std::string want;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CallCase. With it a failing case prints its statement instead of a dump of the object's
// bytes.
void PrintTo(const CallCase& c, std::ostream* out) { *out << c.text; }

// Turns every outcome into one comparable string: the rendered row, "error: " and the message, or
// "rows: N" when the statement gives some other number of rows than one. A MATCH that finds
// nothing therefore reads "rows: 0", which differs from a single row holding null.
std::string answer_of(const DirGraph& graph, std::string_view text) {
  const ExecuteOptions options;
  const auto result = execute_read(graph, text, options);
  // The error is handled before the result is dereferenced, because reading the value of an
  // expected that holds an error is undefined.
  if (!result) return "error: " + result.error().message();
  const std::vector<std::string> rows = shown_rows(*result);
  // Also keeps front() from being called on an empty vector. The path case on properties() carries
  // LIMIT 1 for a related reason: main calls two functions, so its pattern matches more than once.
  if (rows.size() != 1) return "rows: " + std::to_string(rows.size());
  return rows.front();
}

// Adds no members; it is the shared name that ties the three test bodies to the three tables. A
// table added with its own INSTANTIATE_TEST_SUITE_P runs on every storage form without further
// code.
class FunctionCalls : public SharedCodeGraphTest<CallCase> {};

TEST_P(FunctionCalls, AnswerExactly) { EXPECT_EQ(answer_of(*graph_, GetParam().text), GetParam().want); }
// The graph functions read the same graph in disk mode, and from it saved and opened again.
TEST_P(FunctionCalls, AnswerExactlyOnADiskGraph) {
  // Both checks are EXPECT rather than ASSERT, so the reopened graph is still checked when the
  // first disk graph gives a different answer.
  EXPECT_EQ(answer_of(disk_graph(), GetParam().text), GetParam().want);
  EXPECT_EQ(answer_of(reopened_disk_graph(), GetParam().text), GetParam().want);
}
// Takes the expected text unchanged, so float rendering, key order and error wording may not
// depend on how the graph is stored.
TEST_P(FunctionCalls, AnswerExactlyOnAMappedGraph) {
  EXPECT_EQ(answer_of(mapped_graph(), GetParam().text), GetParam().want);
}

// Builds the expected text for a failed statement. "error: " is what answer_of puts in front,
// while "Cypher execution error: " belongs to the message itself, so E("abs() requires at least
// one argument") becomes "error: Cypher execution error: abs() requires at least one argument".
std::string E(std::string_view text) { return "error: Cypher execution error: " + std::string(text); }

// ceil, floor and round give floats even for integers, while abs(-3) stays an integer. The lowest
// integer is written as a subtraction, and abs of it would be 9223372036854775808, one more than
// Int64 holds. round(1.005, 2) gives 1.0 because 1.005 * 100 is slightly below 100.5 in floating
// point, so it rounds to 100. A precision of 1.9 counts as 1, turning 2.567 into 2.6 and not 2.57.
// sqrt and log outside their domain give null, but asin(2) gives NaN, which is unequal to itself.
const std::vector<CallCase> kNumeric = {
    {"abs keeps an integer", "RETURN ABS(-3)", I(3)},
    {"abs of a float", "RETURN abs(-2.5)", F("2.5")},
    {"abs of the lowest integer", "RETURN abs(-9223372036854775807 - 1)", E("Integer overflow in abs()")},
    {"abs of a text", "RETURN abs('x')", std::string(kNull)},
    {"abs without arguments", "RETURN abs()", E("abs() requires at least one argument")},
    {"ceil of an integer", "RETURN ceil(2)", F("2.0")},
    {"ceiling alias", "RETURN ceiling(2.1)", F("3.0")},
    {"floor of an integer", "RETURN floor(2)", F("2.0")},
    {"floor of a negative", "RETURN floor(-2.5)", F("-3.0")},
    {"round of an integer", "RETURN round(2)", F("2.0")},
    {"round half up", "RETURN round(2.5)", F("3.0")},
    {"round half away from zero", "RETURN round(-2.5)", F("-3.0")},
    {"round to hundreds", "RETURN round(1234.5678, -2)", F("1200.0")},
    {"round to two places", "RETURN round(1234.5678, 2)", F("1234.57")},
    {"round follows the float product", "RETURN round(1.005, 2)", F("1.0")},
    {"round beyond every digit", "RETURN round(0.1, 400)", F("0.1")},
    {"round with null precision", "RETURN round(2.7, null)", F("3.0")},
    {"round with a float precision", "RETURN round(2.567, 1.9)", F("2.6")},
    {"round of null", "RETURN round(null)", std::string(kNull)},
    {"sqrt", "RETURN sqrt(16)", F("4.0")},
    {"sqrt of a negative", "RETURN sqrt(-1)", std::string(kNull)},
    {"log of zero", "RETURN log(0)", std::string(kNull)},
    {"ln of e", "RETURN ln(exp(1))", F("1.0")},
    {"log10 of a negative", "RETURN log10(-5)", std::string(kNull)},
    {"log10", "RETURN log10(1000)", F("3.0")},
    {"exp of a text", "RETURN exp('a')", std::string(kNull)},
    {"sign of a negative float", "RETURN sign(-0.5)", I(-1)},
    {"sign of zero", "RETURN sign(0)", I(0)},
    {"sign of nan", "RETURN sign(asin(2))", I(0)},
    {"sin of zero", "RETURN sin(0)", F("0.0")},
    {"cos of zero", "RETURN cos(0)", F("1.0")},
    {"asin out of domain is nan", "RETURN asin(2) = asin(2)", "Boolean(false)"},
    {"atan2", "RETURN atan2(1, 1) = pi() / 4", "Boolean(true)"},
    {"atan2 with null", "RETURN atan2(null, 1)", std::string(kNull)},
    {"atan2 with one argument", "RETURN atan2(1)", E("atan2() requires 2 arguments: atan2(y, x)")},
    {"haversin", "RETURN haversin(0)", F("0.0")},
    {"degrees", "RETURN degrees(pi())", F("180.0")},
    {"radians", "RETURN radians(180) = pi()", "Boolean(true)"},
    {"pi", "RETURN pi()", F("3.141592653589793")},
    {"pi never evaluates its arguments", "RETURN pi(1, 2, abs())", F("3.141592653589793")},
    {"pow", "RETURN pow(2, 10)", F("1024.0")},
    {"power alias", "RETURN power(2, 0.5) = sqrt(2)", "Boolean(true)"},
    {"pow with null", "RETURN pow(2, null)", std::string(kNull)},
    {"power with one argument names pow", "RETURN power(2)", E("pow() requires 2 arguments: base, exponent")},
    {"toInteger of a float text", "RETURN toInteger('3.9')", I(3)},
    {"toInt of a float", "RETURN toInt(-3.9)", I(-3)},
    {"toInteger of a word", "RETURN toInteger('three')", std::string(kNull)},
    {"toInteger of a boolean", "RETURN toInteger(true)", I(1)},
    {"toFloat of an integer", "RETURN toFloat(3)", F("3.0")},
    {"toFloat of a text", "RETURN toFloat('2.5')", F("2.5")},
    {"toFloat of a boolean", "RETURN toFloat(true)", std::string(kNull)},
    {"toFloat without arguments", "RETURN toFloat()", E("tofloat() requires at least one argument")},
    {"an argument's error ends the call", "RETURN abs(abs())", E("abs() requires at least one argument")},
};

// The prefix becomes part of the full test name, as in Numeric/FunctionCalls.AnswerExactly/
// followed by the case name, so one table can be selected with a filter. It also keeps equal
// labels in different tables apart.
INSTANTIATE_TEST_SUITE_P(Numeric, FunctionCalls, ::testing::ValuesIn(kNumeric),
                         [](const auto& info) { return case_name(info.param.label); });

// Code graph: main calls helper and util and is defined by a.py; recur calls itself; lonely has no relationship.
const std::vector<CallCase> kGraph = {
    {"id of a node is its loaded id", "MATCH (f:Function {name: 'main'}) RETURN id(f)", S("fn:main")},
    {"id of a collected node", "MATCH (c:Class {name: 'Gadget'}) WITH collect(c) AS cs RETURN id(cs[0])",
     S("cls:Gadget")},
    {"id of a number", "RETURN id(3)", std::string(kNull)},
    {"id without arguments", "RETURN id()", std::string(kNull)},
    {"keys of a node", "MATCH (f:Function {name: 'util'}) RETURN keys(f)",
     "List([" + S("id") + ", " + S("lines") + ", " + S("name") + ", " + S("title") + ", " + S("type") + "])"},
    {"keys of a map are sorted", "RETURN keys({b: 1, a: 2})", "List([" + S("a") + ", " + S("b") + "])"},
    {"keys of a relationship", "MATCH ()-[r:CALLS {line: 20}]->() RETURN keys(r)",
     "List([" + S("line") + ", " + S("type") + "])"},
    {"keys of a text", "RETURN keys('ab')", std::string(kNull)},
    {"properties of a relationship", "MATCH ()-[r:CALLS {line: 20}]->() RETURN properties(r)",
     "Map(PropMap([(\"line\", Int64(20)), (\"type\", String(\"CALLS\"))]))"},
    {"properties of a node", "MATCH (f:Function {name: 'util'}) RETURN properties(f).lines", I(5)},
    {"properties of a map", "RETURN properties({a: 1})", "Map(PropMap([(\"a\", Int64(1))]))"},
    {"properties of null", "RETURN properties(null)", std::string(kNull)},
    {"properties of a number", "RETURN properties(1)",
     E("properties() requires a node, relationship or map, got Int64")},
    {"properties of a list", "RETURN properties([true, false])",
     E("properties() requires a node, relationship or map, got List")},
    {"properties of a path", "MATCH p = (:Function {name: 'main'})-[:CALLS]->() RETURN properties(p) LIMIT 1",
     E("properties() requires a node, relationship or map, got Path")},
    {"properties with two arguments", "RETURN properties({a: 1}, 2)",
     E("properties() requires 1 argument: a node or relationship")},
    {"degree", "MATCH (f:Function {name: 'main'}) RETURN degree(f)", I(3)},
    {"inDegree", "MATCH (f:Function {name: 'main'}) RETURN inDegree(f)", I(1)},
    {"outDegree", "MATCH (f:Function {name: 'main'}) RETURN outDegree(f)", I(2)},
    {"degree of a collected node",
     "MATCH (f:Function {name: 'main'}) WITH collect(f) AS fs RETURN outDegree(fs[0])", I(2)},
    {"a self-loop counts twice", "MATCH (f:Function {name: 'recur'}) RETURN degree(f)", I(2)},
    {"no relationship", "MATCH (f:Function {name: 'lonely'}) RETURN degree(f)", I(0)},
    {"degree of an unbound variable", "OPTIONAL MATCH (n:Function {name: 'nobody'}) RETURN degree(n)", std::string(kNull)},
    {"nodes of a path", "MATCH p = (:Function {name: 'main'})-[:CALLS]->(:Function {name: 'helper'}) "
                        "RETURN [n IN nodes(p) | n.name]",
     "List([" + S("main") + ", " + S("helper") + "])"},
    {"relationships of a path",
     "MATCH p = (:Function {name: 'main'})-[:CALLS*2]->() RETURN [r IN relationships(p) | r.line]",
     "List([Int64(10), Int64(20)])"},
    {"rels alias", "MATCH p = (:File {name: 'a.py'})-[:IMPORTS]->() RETURN [r IN rels(p) | type(r)]",
     "List([" + S("IMPORTS") + "])"},
    {"nodes of a value that is no path", "RETURN nodes([1])", std::string(kNull)},
    {"startNode", "MATCH ()-[r:CALLS {line: 20}]->() RETURN id(startNode(r))", S("fn:helper")},
    {"end_node", "MATCH ()-[r:CALLS {line: 20}]->() RETURN id(end_node(r))", S("fn:util")},
    {"endNode of a number", "RETURN endNode(1)", std::string(kNull)},
    {"shortest path length ignores direction and type",
     "MATCH (a:Function {name: 'main'}), (b:File {name: 'b.py'}) RETURN shortest_path_length(a, b)", I(2)},
    {"shortest path length to itself", "MATCH (a:Function {name: 'main'}) RETURN shortest_path_length(a, a)",
     I(0)},
    {"shortest path length without a path",
     "MATCH (a:Function {name: 'main'}), (b:Function {name: 'lonely'}) RETURN shortest_path_length(a, b)",
     std::string(kNull)},
    {"shortest path length with one argument", "MATCH (a:Function {name: 'main'}) RETURN shortest_path_length(a)",
     E("shortest_path_length() requires 2 node-variable args: shortest_path_length(a, b)")},
    {"shortest path length of a property",
     "MATCH (a:Function {name: 'main'}) RETURN shortest_path_length(a.x, a)",
     E("shortest_path_length() args must be bound node variables (e.g. MATCH (a),(b) RETURN "
       "shortest_path_length(a, b))")},
};

INSTANTIATE_TEST_SUITE_P(Graph, FunctionCalls, ::testing::ValuesIn(kGraph),
                         [](const auto& info) { return case_name(info.param.label); });

const std::vector<CallCase> kUtility = {
    {"parse_json of an object", "RETURN parse_json('{\"a\": [1, 2.5, null]}')",
     "Map(PropMap([(\"a\", List([Int64(1), Float64(2.5), Null]))]))"},
    {"parse_json with trailing text", "RETURN parse_json('{\"a\": 1} x')", std::string(kNull)},
    {"parse_json of a word", "RETURN parse_json('nope')", std::string(kNull)},
    {"parse_json of a number", "RETURN parse_json(42)", std::string(kNull)},
    {"from_json", "RETURN from_json('[true]')", "List([Boolean(true)])"},
    {"from_json arity names parse_json", "RETURN from_json('1', 2)", E("parse_json() requires exactly 1 argument")},
    {"score_fuse skips a null lane", "RETURN score_fuse(0.8, null)", F("0.8")},
    {"score_fuse of nothing present", "RETURN score_fuse(null, null)", std::string(kNull)},
    {"score_fuse plain mean", "RETURN score_fuse(1, 2, 3)", F("2.0")},
    {"score_fuse weighted", "RETURN score_fuse(0.9, 0.5, [2, 1]) = (1.8 + 0.5) / 3", "Boolean(true)"},
    {"score_fuse weighted with a null lane", "RETURN score_fuse(0.9, null, [2, 1])", F("0.9")},
    {"score_fuse all weights zero", "RETURN score_fuse(0.9, 0.5, [0, 0])", std::string(kNull)},
    {"score_fuse skips a non-finite score", "RETURN score_fuse(1.0 / 0.0, 0.5)", F("0.5")},
    {"score_fuse weight count", "RETURN score_fuse(0.9, 0.5, [1])",
     E("score_fuse(): 1 weights for 2 scores \u2014 the weights list needs one entry per score, in the same "
       "order")},
    {"score_fuse weights after one score", "RETURN score_fuse(0.9, [1])",
     E("score_fuse() takes 2 or more scores and an optional trailing weights list: score_fuse(s1, s2, \u2026 [, "
       "[w1, w2, \u2026]])")},
    {"score_fuse negative weight", "RETURN score_fuse(0.9, 0.5, [-1, 1])",
     E("score_fuse(): weight 1 must be a finite number \u2265 0, got -1")},
    {"score_fuse weight of a text", "RETURN score_fuse(0.9, 0.5, [1, 'w'])",
     E("score_fuse(): weight 2 must be a number, got String")},
    {"score_fuse text score", "RETURN score_fuse('a', 0.5)",
     E("score_fuse(): argument 1 must be a number or null, got String")},
    {"randomUUID with an argument", "RETURN randomUUID(1)", E("randomUUID() takes no arguments")},
    {"rand ignores its arguments", "RETURN rand(abs()) < 1.0", "Boolean(true)"},
    {"text_score of the wrong arity", "RETURN text_score(abs())",
     E("text_score() requires 3 arguments: (node, text_column, query_text) with optional metric and final options "
       "map")},
    {"aggregate outside a projection", "MATCH (f:Function) WHERE count(f) > 0 RETURN f.name",
     E("Aggregate function 'count' cannot be used outside of RETURN/WITH")},
    {"aggregate name without a scalar meaning", "MATCH (f:Function) WHERE median(f.lines) > 0 RETURN f.name",
     E("Unknown function: median")},
    {"valid_at on a type without a declaration", "MATCH (f:Function {name: 'main'}) RETURN valid_at(f, 1)",
     E("valid_at(f, date): node type 'Function' has no declared validity interval, so there are no bounds to read. "
       "Declare one \u2014 CALL db.temporal.declare({node: 'Function', from: 'valid_from', to: 'valid_to', "
       "convention: 'half_open'}) \u2014 or name the bounds: valid_at(f, date, 'valid_from', 'valid_to')")},
};

// rand has no fixed value to list, so its row compares it with a bound and expects the Boolean.
// For randomUUID only the refusal of an argument has a text that can be matched exactly.
INSTANTIATE_TEST_SUITE_P(Utility, FunctionCalls, ::testing::ValuesIn(kUtility),
                         [](const auto& info) { return case_name(info.param.label); });

// elementId is the index in decimal for nodes and relationships alike.
TEST(ElementIds, AreTheIndexInDecimal) {
  // The handle is a named local because graph is a reference obtained through it; dereferencing
  // the returned temporary directly would leave nothing in this test holding the graph.
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Looked up by the loaded id, so the test does not rely on the index that loading happened to
  // assign. id(f) would answer "fn:main" here, whereas elementId(f) answers with this index.
  const NodeIndex main = node_of(graph, "Function", "fn:main");
  // The expected cell is a string, not an integer: index 4 would have to render as S("4").
  EXPECT_EQ(answer_of(graph, "MATCH (f:Function {name: 'main'}) RETURN elementId(f)"), S(std::to_string(main)));
  // After collect the node is an element of a list value and no longer a variable bound by MATCH,
  // and it still has to give the same index.
  EXPECT_EQ(answer_of(graph, "MATCH (f:Function {name: 'main'}) WITH collect(f) AS fs RETURN elementId(fs[0])"),
            S(std::to_string(main)));
  // Takes the first edge from a.py to b.py straight from storage, independent of the query engine.
  // It can stand for the IMPORTS relationship below only while the graph has a single one, which
  // the one-row rule of answer_of enforces as well.
  const auto edge = storage::storage_edges_connecting(graph_backend(graph), node_of(graph, "File", "file:a.py"),
                                                      node_of(graph, "File", "file:b.py"))
                        .next();
  // ASSERT stops the test here, because the checks that follow dereference the edge.
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(answer_of(graph, "MATCH ()-[r:IMPORTS]->() RETURN elementId(r)"), S(std::to_string(edge->index)));
  // For a relationship id() gives the same index as elementId(), but as an integer. Nodes differ:
  // their id() is the loaded id.
  EXPECT_EQ(answer_of(graph, "MATCH ()-[r:IMPORTS]->() RETURN id(r)"), I(edge->index));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
