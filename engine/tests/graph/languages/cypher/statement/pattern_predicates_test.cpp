/*
 * Runs Cypher pattern predicates, `size(...)`, `COUNT { }`, `EXISTS { }` and pattern
 * comprehensions, and checks their answers in two ways. A table of statements is run against three
 * graphs, which must all show the same literal rows. Random graphs built from fixed seeds then
 * compare the one-hop forms with an OPTIONAL MATCH whose rows are counted in C++, so no expected
 * number is written down there. The remaining tests look at the warning for unbounded hops and
 * call the one-hop counter directly on a hand-built row and pattern.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/pattern/one_hop_count.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// One statement with its expected table. The label becomes the test's name through case_name, so
// two cases must not end up with the same one.
struct PredicateCase {
  std::string label;
  std::string text;
  // One string per row, in the order the statement returns them, with columns joined by " | ".
  // Values carry their kind, as in "Boolean(true)" or "List([Int64(1)])", so an integer and a
  // float of equal size do not compare equal.
  std::vector<std::string> rows;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its statement
// instead of the raw bytes of the struct.
void PrintTo(const PredicateCase& c, std::ostream* out) { *out << c.text; }

class PatternPredicates : public SharedCodeGraphTest<PredicateCase> {};

// Rows are compared in order without sorting. A case that returns several rows therefore needs an
// ORDER BY, or the result would depend on scan order.
TEST_P(PatternPredicates, GiveTheExpectedTable) {
  const PredicateCase& c = GetParam();
  const auto result = execute_read(*graph_, c.text, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

// Runs the same cases on disk_graph() with the same expected rows, so an answer that depends on
// how the graph is held fails here even when the test above passes.
TEST_P(PatternPredicates, GiveTheExpectedTableOnADiskGraph) {
  const PredicateCase& c = GetParam();
  const auto result = execute_read(disk_graph(), c.text, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

// Third run of the table, on mapped_graph(). A case added to the suite is picked up by all three
// tests and has to hold in each.
TEST_P(PatternPredicates, GiveTheExpectedTableOnAMappedGraph) {
  const PredicateCase& c = GetParam();
  const auto result = execute_read(mapped_graph(), c.text, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

// Callers in the fixture: helper <- main; util <- main, helper; recur <- recur; ping <-> pong; right <- left.
INSTANTIATE_TEST_SUITE_P(
    OnTheCodeGraph, PatternPredicates,
    ::testing::Values(
        PredicateCase{"functions nobody calls",
                      "MATCH (f:Function) WHERE NOT (f)<-[:CALLS]-() RETURN f.name ORDER BY f.name",
                      {S("left"), S("lonely"), S("main")}},
        PredicateCase{"functions somebody calls through exists",
                      "MATCH (f:Function) WHERE exists((f)<-[:CALLS]-()) AND f.name STARTS WITH 'p' "
                      "RETURN f.name ORDER BY f.name",
                      {S("ping"), S("pong")}},
        PredicateCase{"incoming count", "MATCH (f {name: 'util'}) RETURN size((f)<-[:CALLS]-())", {I(2)}},
        PredicateCase{"outgoing count", "MATCH (f {name: 'main'}) RETURN size((f)-[:CALLS]->())", {I(2)}},
        PredicateCase{"anchored at the last node", "MATCH (f {name: 'util'}) RETURN size(()-[:CALLS]->(f))", {I(2)}},
        PredicateCase{"undirected self-loop counts once", "MATCH (f {name: 'recur'}) RETURN size((f)-[:CALLS]-())",
                      {I(1)}},
        PredicateCase{"undirected pair counts both relationships",
                      "MATCH (f {name: 'ping'}) RETURN size((f)-[:CALLS]-())", {I(2)}},
        PredicateCase{"type list", "MATCH (f {name: 'util'}) RETURN size((f)<-[:CALLS|HAS_METHOD|DEFINES]-())",
                      {I(4)}},
        PredicateCase{"peer label", "MATCH (f {name: 'util'}) RETURN size((f)<-[]-(:Class))", {I(1)}},
        PredicateCase{"peer property map", "MATCH (f {name: 'util'}) RETURN size((f)<-[:CALLS]-({name: 'helper'}))",
                      {I(1)}},
        PredicateCase{"unknown type counts nothing", "MATCH (f {name: 'util'}) RETURN size((f)<-[:NOPE]-())", {I(0)}},
        PredicateCase{"both ends bound", "MATCH (a {name: 'main'}), (b {name: 'util'}) RETURN exists((a)-[:CALLS]->(b))",
                      {"Boolean(true)"}},
        PredicateCase{"neither end bound", "MATCH (f {name: 'main'}) RETURN size(()-[:CALLS]->())", {I(7)}},
        PredicateCase{"two hops from a bound node", "MATCH (f {name: 'main'}) RETURN size((f)-[:CALLS]->()-[:CALLS]->())",
                      {I(1)}},
        PredicateCase{"count subquery with where",
                      "MATCH (f {name: 'util'}) RETURN COUNT { (f)<-[r:CALLS]-(c) WHERE r.line > 10 }", {I(2)}},
        PredicateCase{"exists subquery with where",
                      "MATCH (f:Function) WHERE EXISTS { (f)-[:CALLS]->(g) WHERE g.name = 'util' } "
                      "RETURN f.name ORDER BY f.name",
                      {S("helper"), S("main")}},
        PredicateCase{"exists subquery with a return",
                      "MATCH (f:Function) WHERE EXISTS { MATCH (f)-[:CALLS]->(g) WHERE g.name = 'util' "
                      "RETURN g.name AS n, 1 } RETURN f.name ORDER BY f.name",
                      {S("helper"), S("main")}},
        PredicateCase{"nested exists subqueries with returns",
                      "MATCH (c:Class) WHERE EXISTS { MATCH (m) WHERE EXISTS { "
                      "MATCH (c)-[:HAS_METHOD]->(m)-[:CALLS]->({name: 'util'}) RETURN true } RETURN true } RETURN c.name",
                      {S("Widget")}},
        PredicateCase{"count subquery never reuses a relationship",
                      "MATCH (f {name: 'ping'}) RETURN COUNT { (f)-[:CALLS]-(g), (g)-[:CALLS]-(h) }", {I(2)}},
        PredicateCase{"pattern comprehension with filter",
                      "MATCH (f {name: 'util'}) RETURN [(f)<-[r:CALLS]-(c) WHERE r.line > 15 | c.name]",
                      {"List([String(\"helper\")])"}},
        PredicateCase{"pattern comprehension without matches",
                      "MATCH (f {name: 'lonely'}) RETURN [(f)-[:CALLS]->(c) | c.name]", {"List([])"}},
        PredicateCase{"pattern comprehension with a path", "MATCH (f {name: 'left'}) RETURN [p = (f)-->() | p.length]",
                      {"List([Int64(1)])"}},
        PredicateCase{"named path length and hops",
                      "MATCH p = ({name: 'main'})-[:CALLS]->()-[:CALLS]->() RETURN p.length, p.hops, p.name",
                      {I(2) + " | " + I(2) + " | Null"}},
        PredicateCase{"variable-length list has no path properties",
                      "MATCH ({name: 'main'})-[rs:CALLS*2]->() RETURN rs.length", {"Null"}}),
    [](const ::testing::TestParamInfo<PredicateCase>& info) { return cypher::testing::case_name(info.param.label); });

// Over random graphs (fixed seeds: self-loops, parallel relationships, two types, two labels, a property), every
// pattern predicate and one-hop count agrees with OPTIONAL MATCH of the same pattern counted row by row.
struct PredicateGraph {
  dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  std::size_t nodes = 0;
};

// Builds 12 to 23 nodes and joins them at random. The draws are plain remainders of mt19937
// output, whose sequence the standard fixes, while the results of the standard distributions may
// differ between libraries. Adding, removing or moving a draw changes each graph that the seeds
// give.
PredicateGraph random_predicate_graph(std::uint32_t seed) {
  std::mt19937 rng(seed);
  PredicateGraph out;
  out.nodes = 12 + rng() % 12;
  std::vector<std::vector<Value>> a_rows;
  std::vector<std::vector<Value>> b_rows;
  for (std::size_t i = 0; i < out.nodes; ++i) {
    // Ids start at "n100" and names at "n0", so with at most 23 nodes no id equals a name. The
    // property k takes 0, 1 or 2, which lets the patterns with {k: 1} and {k: 2} match some nodes
    // and miss others.
    std::vector<Value> row{Value::string("n" + std::to_string(100 + i)), Value::string("n" + std::to_string(i)),
                           Value::int64(static_cast<std::int64_t>(rng() % 3))};
    (rng() % 2 == 0 ? a_rows : b_rows).push_back(std::move(row));
  }
  for (auto* rows : {&a_rows, &b_rows}) {
    // The coin toss may put all nodes under one label, in which case the other batch has no rows
    // to add.
    if (rows->empty()) continue;
    const char* type = rows == &a_rows ? "A" : "B";
    auto added = mutation::add_nodes_batch(*out.graph, frame_of({"id", "name", "k"}, *rows), type, "id", "name",
                                           std::nullopt);
    if (!added) throw std::runtime_error(added.error());
  }
  // With 12 nodes this gives 24 to 35 relationships. Both ends are drawn with replacement, so the
  // same pair can come up again and leave parallel relationships.
  const std::size_t relationships = out.nodes * 2 + rng() % out.nodes;
  for (std::size_t i = 0; i < relationships; ++i) {
    const auto source = static_cast<NodeIndex>(rng() % out.nodes);
    // One relationship in eight is a self-loop.
    const auto target = rng() % 8 == 0 ? source : static_cast<NodeIndex>(rng() % out.nodes);
    // About one relationship in three gets type Y, so the patterns that name a single type have
    // others to leave out.
    add_edge(*out.graph, source, target, rng() % 3 == 0 ? "Y" : "X");
  }
  return out;
}

// The reference count. OPTIONAL MATCH returns one row per match, and one row with a null m.id for
// a node without matches. The pattern must name its far end m for that null to be visible.
std::map<std::string, std::int64_t> matches_per_node(const DirGraph& graph, const std::string& pattern) {
  const auto result = execute_read(graph, "MATCH (n) OPTIONAL MATCH " + pattern + " RETURN n.id, m.id", {});
  if (!result) throw std::runtime_error(result.error().message());
  std::map<std::string, std::int64_t> out;
  // Indexing the map creates the entry even when 0 is added, so a node without matches is kept
  // with the count 0 instead of being absent.
  for (const auto& row : result->rows) out[row[0].as_string()] += row[1].is_null() ? 0 : 1;
  return out;
}

// Reads either a count in the second column or, for a statement that returns just n.id, the value
// 1 as a mark that the node passed the WHERE. Values are assigned and not summed, so the statement
// should return one row per node.
std::map<std::string, std::int64_t> column_per_node(const DirGraph& graph, const std::string& text) {
  const auto result = execute_read(graph, text, {});
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
  std::map<std::string, std::int64_t> out;
  for (const auto& row : result->rows) out[row[0].as_string()] = row.size() > 1 ? row[1].as_int64() : 1;
  return out;
}

// The pattern with its far end `m` left unnamed: a pattern written as an expression or a condition may not
// bring in a variable of its own, while COUNT { } and EXISTS { } may.
std::string without_far_end_name(const std::string& pattern) {
  // "(n)-[:X]->(m:B)" becomes "(n)-[:X]->(:B)". When a space follows the m it is erased too, so
  // "(m {k: 1})" becomes "({k: 1})". The pattern must contain "(m", as those of the suite below
  // do, since the search result is used without a check.
  std::string out = pattern;
  const auto at = out.find("(m");
  out.erase(at + 1, out[at + 2] == ' ' ? 2 : 1);
  return out;
}

class OneHopAgreesWithOptionalMatch : public ::testing::TestWithParam<std::string> {};

// Five statements per seed are held against one reference: size() and COUNT { } must give the
// counts, and the bare pattern, its negation and EXISTS { } must split the nodes by whether the
// count is above 0.
TEST_P(OneHopAgreesWithOptionalMatch, OnRandomGraphs) {
  const std::string& pattern = GetParam();
  const std::string unnamed = without_far_end_name(pattern);
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PredicateGraph g = random_predicate_graph(seed);
    const auto expected = matches_per_node(*g.graph, pattern);
    // Nodes with no match have to be in the reference as well, because the maps are compared
    // whole.
    ASSERT_EQ(expected.size(), g.nodes);
    EXPECT_EQ(column_per_node(*g.graph, "MATCH (n) RETURN n.id, size(" + unnamed + ")"), expected);
    EXPECT_EQ(column_per_node(*g.graph, "MATCH (n) RETURN n.id, COUNT { " + pattern + " }"), expected);
    std::map<std::string, std::int64_t> with_match;
    std::map<std::string, std::int64_t> without_match;
    // A node with 3 matches goes to with_match and one with 0 to without_match, both with the
    // value 1 that column_per_node gives for a single-column row.
    for (const auto& [id, n] : expected) (n > 0 ? with_match : without_match)[id] = 1;
    EXPECT_EQ(column_per_node(*g.graph, "MATCH (n) WHERE " + unnamed + " RETURN n.id"), with_match);
    EXPECT_EQ(column_per_node(*g.graph, "MATCH (n) WHERE NOT " + unnamed + " RETURN n.id"), without_match);
    EXPECT_EQ(column_per_node(*g.graph, "MATCH (n) WHERE EXISTS { " + pattern + " } RETURN n.id"), with_match);
  }
}

// The storage's counting (type and peer type only) and the walk (everything else) are both covered.
INSTANTIATE_TEST_SUITE_P(Patterns, OneHopAgreesWithOptionalMatch,
                         ::testing::Values("(n)-[:X]->(m)", "(n)<-[:X]-(m)", "(n)-[:X]-(m)", "(n)-[]->(m)",
                                           "(n)-[]-(m)", "(n)-[:X]->(m:B)", "(n)-[:X|Y]-(m:A)", "(m)-[:Y]->(n)",
                                           "(m:A)-[]-(n)", "(n)-[:X]->(m {k: 1})", "(n)-[:X|Y]-(m:A {k: 2})"));

// The warning reaches the statement's result once; a bounded pattern carries none.
TEST(UnboundedHopsWarning, ReachesTheResult) {
  // The handle is kept for the whole test because `graph` is just a reference to what it holds.
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const auto unbounded = execute_read(graph, "MATCH ({name: 'main'})-[:CALLS*]->(b) RETURN count(b)", {});
  ASSERT_TRUE(unbounded.has_value()) << unbounded.error().message();
  // Whole strings are compared, so the wording is part of the check, and the count of 1 fails both
  // when the warning is lost and when it is added twice.
  EXPECT_EQ(std::count(unbounded->warnings.begin(), unbounded->warnings.end(),
                       "Variable-length pattern without an upper bound (`*` or `*N..`) stops at the default ceiling "
                       "of 10 hops, so longer paths are not returned. Write an explicit maximum (`*1..N`) to search "
                       "deeper."),
            1);
  const auto bounded = execute_read(graph, "MATCH ({name: 'main'})-[:CALLS*1..3]->(b) RETURN count(b)", {});
  ASSERT_TRUE(bounded.has_value()) << bounded.error().message();
  EXPECT_TRUE(bounded->warnings.empty());
}

// DISTINCT counts peers, not relationships: ping and pong are joined by two relationships.
TEST(OneHopCount, DistinctCountsPeersOnce) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // The counter is called without parsing or planning, so the executor, the row that binds f and
  // the pattern (f)-[:CALLS]-() are put together by hand.
  executor::CypherExecutor ex;
  ex.graph = &graph;
  executor::ResultRow row;
  row.bind_node("f", node_of(graph, "Function", "fn:ping"));
  Pattern pattern;
  NodePattern anchor;
  anchor.variable = "f";
  EdgePattern edge;
  edge.connection_type = "CALLS";
  edge.direction = EdgeDirection::Both;
  pattern.elements = {PatternElement{anchor}, PatternElement{edge}, PatternElement{NodePattern{}}};
  // The anchoring check comes first: it tells whether this row and pattern have the shape that the
  // counter handles.
  ASSERT_TRUE(pattern::pattern_anchored_in_row(pattern.elements, row));
  const auto plain = pattern::count_one_hop_for_row(ex, pattern.elements, row, false);
  const auto distinct = pattern::count_one_hop_for_row(ex, pattern.elements, row, true);
  // The result is wrapped twice, and both layers must hold a value before `**` may read the
  // number.
  ASSERT_TRUE(plain.has_value() && plain->has_value());
  ASSERT_TRUE(distinct.has_value() && distinct->has_value());
  // ping calls pong and pong calls ping, so the undirected pattern meets two relationships that
  // lead to one and the same peer.
  EXPECT_EQ(**plain, 2u);
  EXPECT_EQ(**distinct, 1u);
}

// Shapes the count must leave to the general matcher.
TEST(OneHopCount, IneligibleShapes) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  executor::ResultRow row;
  row.bind_node("f", node_of(graph, "Function", "fn:ping"));
  // Binds r in the row, so that an edge pattern named r below refers to something already bound.
  row.bind_value("r", Value::int64(1));
  // Builds (first)-[edge]-(), naming the first node f unless it has a name. All shapes below are
  // thus anchored at the bound node and differ from the plain one in a single respect.
  const auto one_hop = [](EdgePattern edge, NodePattern first) {
    first.variable = first.variable.value_or("f");
    return std::vector<PatternElement>{PatternElement{first}, PatternElement{edge}, PatternElement{NodePattern{}}};
  };
  EdgePattern var_length;
  var_length.var_length = std::pair<std::uint64_t, std::uint64_t>(1, 2);
  EdgePattern with_properties;
  with_properties.properties = PropertyMatchers{{"line", PropertyMatcher{matcher::Equals{Value::int64(1)}}}};
  EdgePattern bound_variable;
  bound_variable.variable = "r";
  NodePattern labelled_anchor;
  labelled_anchor.node_type = "Function";
  EXPECT_FALSE(pattern::pattern_anchored_in_row(one_hop(var_length, {}), row));
  EXPECT_FALSE(pattern::pattern_anchored_in_row(one_hop(with_properties, {}), row));
  EXPECT_FALSE(pattern::pattern_anchored_in_row(one_hop(bound_variable, {}), row));
  EXPECT_FALSE(pattern::pattern_anchored_in_row(one_hop(EdgePattern{}, labelled_anchor), row));
  // The bare shape is accepted with the same row, which shows that the four refusals above come
  // from the hop range, the edge property, the bound edge variable and the anchor's label.
  EXPECT_TRUE(pattern::pattern_anchored_in_row(one_hop(EdgePattern{}, {}), row));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
