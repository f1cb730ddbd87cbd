/*
 * Runs Cypher CALL statements for graph algorithm procedures on small graphs and compares what
 * they answer with expected text. A CREATE text becomes a graph through graph_of, and answer runs
 * the query as a read and prints its rows. A failed statement comes back as a single error line,
 * so results and refusals go through the same vector comparison. Tables of cases feed the
 * parameterised suites, while plain tests cover empty graphs, write statements, the node cap and
 * ties. Rows are compared in the order answered, so the order among equal scores is checked as
 * well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algorithm_test_support.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/languages/cypher/procedures/algorithm_options.hpp"

using tessel::graph::dir_graph::DirGraphBuilder;

namespace tessel::graph::algorithms::testing {
namespace {

// Must use the same " | " separator as answer_with_warnings, because whole lines are compared:
// row("hub", 1000) gives String("hub") | Int64(1000).
std::string row(std::string_view name, std::int64_t v) { return S(name) + " | " + I(v); }

// The only pair of ends is a and c, and b lies between them, so normalised betweenness gives b 1/1
// = 1000 thousandths and the ends 0. Ignoring direction, a and c are two hops apart, hence
// eccentricities of 2, 1 and 2.
constexpr std::string_view kPath = "CREATE (a:N {name: 'a'})-[:R]->(b:N {name: 'b'})-[:R]->(c:N {name: 'c'})";
// The relationship from l3 points at the hub while the other three point away, so a degree that
// counted one direction only would miss it. With n = 5 the hub scores 4/4 = 1000 thousandths and a
// leaf 1/4 = 250. The hub's four neighbours form 4*3/2 = 6 connected triples, none closed, so
// transitivity is 0/6.
constexpr std::string_view kStar =
    "CREATE (h:N {name: 'hub'}), (h)-[:R]->(:N {name: 'l1'}), (h)-[:R]->(:N {name: 'l2'}), "
    "(:N {name: 'l3'})-[:R]->(h), (h)-[:R]->(:N {name: 'l4'})";
// Plain degree counts each relationship end: b has two from the a->b pair, one from b->c and two
// from its loop, which makes 5. Triangle measures see only the distinct pairs ab, bc, ca and da.
// Node a then has three neighbours and 3 triples, b and c have 1 each, so one triangle gives 3*1/5
// = 600 thousandths. Clustering of a is 1 closed pair of 3, or 333.
constexpr std::string_view kTrianglePendant =
    "CREATE (a:N {name: 'a'}), (b:N {name: 'b'}), (c:N {name: 'c'}), (d:N {name: 'd'}), "
    "(a)-[:R]->(b), (b)-[:R]->(c), (c)-[:R]->(a), (a)-[:R]->(c), (a)-[:R]->(b), (d)-[:R]->(a), (b)-[:R]->(b)";
// Two function nodes joined only by an S relationship, and an R pair; a Doc node joined by R to f1.
constexpr std::string_view kTyped =
    "CREATE (f1:F {name: 'f1'}), (f2:F {name: 'f2'}), (f3:F {name: 'f3'}), (d:Doc {name: 'd'}), "
    "(f1)-[:S]->(f2), (f2)-[:R]->(f3), (d)-[:R]->(f1)";

// A chain a -> b -> c with c done, an open d that points at a by another type, e of type U that needs c twice,
// and f that needs itself.
constexpr std::string_view kDependencies =
    "CREATE (a:T {name: 'a', status: 'open'})-[:NEEDS]->(b:T {name: 'b', status: 'open'})-[:NEEDS]->"
    "(c:T {name: 'c', status: 'done'}), (d:T {name: 'd', status: 'open'})-[:SEE]->(a), (e:U {name: 'e'}), "
    "(e)-[:NEEDS]->(c), (e)-[:NEEDS]->(c), (f:T {name: 'f'})-[:NEEDS]->(f)";
// A config entry to be spliced between the braces of a call. The condition sits in a single-quoted
// Cypher string, so its own literal needs double quotes. On kDependencies it holds for c alone: b
// (needs c) and e (needs c twice) are ready, a waits for b, d waits for a, and f waits for itself.
// Nodes e and f have no status, which counts as not done.
constexpr std::string_view kDone = "done: 'n.status = \"done\"'";

// One statement with the graph it runs on. The graph is kept as CREATE text and not as a built
// graph, so each case gets its own copy when it runs.
struct ProcedureCase {
  std::string label;
  // A view, not a copy: the text must outlive the table, which string literals and the constants
  // above do.
  std::string_view graph;
  std::string query;
  std::vector<std::string> rows;  // in the order answered
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. A failing case then shows its query instead of a dump of bytes.
void PrintTo(const ProcedureCase& c, std::ostream* out) { *out << c.query; }

// Adds no state. It exists so that the suite has its own name and parameter type, which TEST_P and
// the instantiation refer to.
class Procedures : public ::testing::TestWithParam<ProcedureCase> {};

// A statement that fails does not throw here: its error line takes the place of the rows and shows
// up in the mismatch. Only a CREATE text that fails makes graph_of throw.
TEST_P(Procedures, AnswerTheRowsOfTheSmallGraph) {
  const DirGraph graph = graph_of(GetParam().graph);
  EXPECT_EQ(answer(graph, GetParam().query), GetParam().rows);
}

// Scores are shown as integers in thousandths, so the rows compare exactly.
const std::vector<ProcedureCase> kProcedures = {
    {"degree normalised by n minus one, ties in node order", kStar,
     "CALL degree() YIELD node, score RETURN node.name, toInteger(round(score * 1000))",
     {row("hub", 1000), row("l1", 250), row("l2", 250), row("l3", 250), row("l4", 250)}},
    {"a normalized flag that is not a boolean leaves normalisation on", kStar,
     "CALL degree_centrality({normalized: 'false'}) YIELD node, score RETURN node.name, toInteger(round(score * 1000)) "
     "LIMIT 2",
     {row("hub", 1000), row("l1", 250)}},
    {"plain degree counts a self-loop twice and parallel relationships apart", kTrianglePendant,
     "CALL degree({normalized: false}) YIELD node, score RETURN node.name, toInteger(score)",
     {row("a", 5), row("b", 5), row("c", 3), row("d", 1)}},
    {"a relationship type outside the list counts for neither end", kTyped,
     "CALL degree({normalized: false, relationship: 'R'}) YIELD node, score RETURN node.name, toInteger(score)",
     {row("f1", 1), row("f2", 1), row("f3", 1), row("d", 1)}},
    {"an edge with one end outside the where scope is ignored", kTyped,
     "CALL degree({normalized: false, where: 'n.name STARTS WITH \"f\"'}) YIELD node, score "
     "RETURN node.name, toInteger(score)",
     {row("f2", 2), row("f1", 1), row("f3", 1)}},
    {"node_types is read as node_type, and a non-string list element is skipped", kTyped,
     "CALL degree({normalized: false, node_types: ['Doc', 3]}) YIELD node, score RETURN node.name, toInteger(score)",
     {row("d", 0)}},
    {"a single node without connections keeps all the rank", "CREATE (:N {name: 'only'})",
     "CALL pagerank() YIELD node, score RETURN node.name, toInteger(round(score * 1000))", {row("only", 1000)}},
    {"zero iterations leave the uniform start", kTrianglePendant,
     "CALL pagerank({max_iterations: 0}) YIELD node, score RETURN node.name, toInteger(round(score * 1000))",
     {row("a", 250), row("b", 250), row("c", 250), row("d", 250)}},
    {"betweenness of a path's middle is one, the ends zero", kPath,
     "CALL betweenness() YIELD node, score RETURN node.name, toInteger(round(score * 1000))",
     {row("b", 1000), row("a", 0), row("c", 0)}},
    {"two nodes lie between nothing", "CREATE (:N {name: 'a'})-[:R]->(:N {name: 'b'})",
     "CALL betweenness_centrality() YIELD node, score RETURN node.name, toInteger(score)", {row("a", 0), row("b", 0)}},
    {"a sample of k sources scales betweenness by n over k", kPath,
     "CALL betweenness({sample_size: 2, normalized: false}) YIELD node, score RETURN node.name, "
     "toInteger(round(score * 1000))",
     // Sources at positions 0 and 1: from a, b lies between a and c (1); halved, then scaled by 3/2.
     {row("b", 750), row("a", 0), row("c", 0)}},
    {"closeness follows the direction: only b is reached, from a", "CREATE (:N {name: 'a'})-[:R]->(:N {name: 'b'}), "
     "(:N {name: 'c'})",
     "CALL closeness({normalized: false}) YIELD node, score RETURN node.name, toInteger(round(score * 1000))",
     {row("b", 1000), row("a", 0), row("c", 0)}},
    {"normalised closeness weighs by the share of nodes that reach the source",
     "CREATE (:N {name: 'a'})-[:R]->(:N {name: 'b'}), (:N {name: 'c'})",
     "CALL closeness_centrality() YIELD node, score RETURN node.name, toInteger(round(score * 1000))",
     {row("b", 500), row("a", 0), row("c", 0)}},
    {"a sample of three of ten sources takes positions 0, 3 and 6",
     "UNWIND range(0, 9) AS i CREATE (:N {name: 'n' + toString(i)})",
     "CALL closeness({sample_size: 3}) YIELD node RETURN node.name", {S("n0"), S("n3"), S("n6")}},
    {"label propagation: the triangle takes b's label, the isolated node keeps its own",
     "CREATE (a:N {name: 'a'}), (b:N {name: 'b'}), (c:N {name: 'c'}), (:N {name: 'd'}), (a)-[:R]->(b), "
     "(b)-[:R]->(c), (c)-[:R]->(a)",
     "CALL label_propagation() YIELD node, community RETURN node.name, community",
     {row("a", 0), row("b", 0), row("c", 0), row("d", 1)}},
    {"label propagation: on a path a takes b's label and b keeps it", "CREATE (:N {name: 'a'})-[:R]->(:N {name: 'b'})",
     "CALL label_propagation() YIELD node, community RETURN node.name, community", {row("a", 0), row("b", 0)}},
    {"label propagation without passes leaves every node its own community", kPath,
     "CALL label_propagation({max_iterations: 0}) YIELD node, community RETURN node.name, community",
     {row("a", 0), row("b", 1), row("c", 2)}},
    {"components are numbered largest first; only the listed type joins", kTyped,
     "CALL connected_components({node_type: 'F', relationship: 'R'}) YIELD node, component "
     "RETURN node.name, component",
     {row("f2", 0), row("f3", 0), row("f1", 1)}},
    {"coreness of a triangle with a pendant; loops and repeats add nothing", kTrianglePendant,
     "CALL coreness() YIELD node, coreness RETURN node.name, coreness",
     {row("a", 2), row("b", 2), row("c", 2), row("d", 1)}},
    {"clustering of a triangle with a pendant", kTrianglePendant,
     "CALL clustering_coefficient() YIELD node, coefficient RETURN node.name, toInteger(round(coefficient * 1000))",
     {row("a", 333), row("b", 1000), row("c", 1000), row("d", 0)}},
    {"one triangle among five connected triples", kTrianglePendant,
     "CALL triangle_count() YIELD triangles, transitivity RETURN triangles, toInteger(round(transitivity * 1000))",
     {I(1) + " | " + I(600)}},
    {"a star has no triangle", kStar,
     "CALL transitivity() YIELD triangles, transitivity RETURN triangles, transitivity = 0.0",
     {I(0) + " | Boolean(true)"}},
    {"eccentricity ignores direction", kPath,
     "CALL eccentricity() YIELD node, eccentricity RETURN node.name, eccentricity",
     {row("a", 2), row("b", 1), row("c", 2)}},
    {"ready: every prerequisite done; parallel relationships count apart; done nodes and self-loops are not",
     kDependencies,
     "CALL ready_set({" + std::string(kDone) + "}) YIELD node, dependency_count RETURN node.name, dependency_count",
     {row("b", 1), row("e", 2)}},
    {"the relationship type narrows the prerequisites: d then needs nothing", kDependencies,
     "CALL dependency_frontier({" + std::string(kDone) + ", relationship: 'NEEDS'}) YIELD node, dependency_count "
     "RETURN node.name, dependency_count",
     {row("b", 1), row("d", 0), row("e", 2)}},
    {"the node type narrows the candidates, not the prerequisites", kDependencies,
     "CALL ready_set({" + std::string(kDone) + ", node_type: 'U'}) YIELD node, dependency_count "
     "RETURN node.name, dependency_count",
     {row("e", 2)}},
    {"nothing done: only nodes without prerequisites are ready", kDependencies,
     "CALL ready_set({done: 'false'}) YIELD node, dependency_count RETURN node.name, dependency_count",
     {row("c", 0)}},
    {"the diameter is the largest within any component",
     "CREATE (:N)-[:R]->(:N), (:N)-[:R]->(:N)-[:R]->(:N)-[:R]->(:N)", "CALL diameter()", {I(3)}},
};

// Cases are named by position, because test names allow no spaces or punctuation and the labels
// have both. Inserting a case in the middle renumbers those after it, which changes what a filter
// by number selects. One value worked through, for a->b with c alone: b is reached by one node at
// distance 1, so plain closeness is 1; normalising multiplies by the share of other nodes that
// reach it, 1 of 2, which gives 500 thousandths.
INSTANTIATE_TEST_SUITE_P(Statements, Procedures, ::testing::ValuesIn(kProcedures),
                         [](const auto& info) { return std::to_string(info.index); });

// Procedures that answer one row per node have nothing to answer, while triangle_count and
// diameter describe the whole graph and still give one row.
TEST(EmptyGraph, EveryProcedureAnswersNoRowsExceptTheTwoAggregates) {
  const DirGraph graph = graph_of("");
  // The query is streamed into the failure message because the loop would otherwise hide which
  // call failed.
  for (const char* query :
       {"CALL pagerank()", "CALL degree()", "CALL betweenness()", "CALL closeness()", "CALL label_propagation()",
        "CALL connected_components()",
        "CALL k_core()", "CALL clustering_coefficient()", "CALL eccentricity()"})
    EXPECT_EQ(answer(graph, query), std::vector<std::string>{}) << query;
  // There are no connected triples to divide by, so the ratio has to be set to 0.0. A NaN from 0/0
  // would not equal 0.0 and the cell would print Boolean(false).
  EXPECT_EQ(answer(graph, "CALL triangle_count() YIELD triangles, transitivity RETURN triangles, transitivity = 0.0"),
            std::vector<std::string>{I(0) + " | Boolean(true)"});
  // With no pair of nodes to measure, the largest distance is the integer 0, not null and not a
  // missing row.
  EXPECT_EQ(answer(graph, "CALL diameter()"), std::vector<std::string>{I(0)});
}

// Scopes are emptied in two ways: the first call leaves no nodes, the second leaves the three
// nodes without any relationship.
TEST(EmptyScope, AWhereThatHoldsNowhereGivesNoRows) {
  const DirGraph graph = graph_of(kPath);
  EXPECT_EQ(answer(graph, "CALL pagerank({where: 'n.name = \"zz\"'})"), std::vector<std::string>{});
  // Nodes that have no relationship in scope are left out of the k_core answer, not listed with
  // coreness 0. The unknown type also raises a warning, but answer returns rows only, so it is not
  // seen here; the ScopeTypes cases check it.
  EXPECT_EQ(answer(graph, "CALL k_core({relationship: 'NOPE'})"), std::vector<std::string>{});
}

// The error is stored without the "error: Cypher execution error: " prefix, which execution_error
// adds before the comparison.
struct RefusalCase {
  std::string query;
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.query; }

// The instantiation below runs these cases as Statements/Refusals, so the plain TEST(Refusals,
// ...) tests form a separate suite. A filter of Refusals.* selects the plain ones only.
class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The refusal must be the whole answer: one line, equal to the last character, so a hint that
// appears or disappears fails the case.
TEST_P(Refusals, NameTheProblem) {
  const DirGraph graph = graph_of(kPath);
  EXPECT_EQ(answer(graph, GetParam().query), std::vector<std::string>{execution_error(GetParam().error)});
}

// Config keys are checked per procedure: sample_size is known to betweenness but not to degree,
// and where is not known to diameter. The spelling hint appears for the near miss dampingfactor
// and not for sample_size. A done that is absent, blank or not a string leads to one and the same
// text.
const std::vector<RefusalCase> kRefusals = {
    {"CALL degree({sample_size: 10})", "CALL degree(): unknown config key 'sample_size'."},
    {"CALL diameter({where: 'n.x = 1'})", "CALL diameter(): unknown config key 'where'."},
    {"CALL pagerank({dampingfactor: 0.5})",
     "CALL pagerank(): unknown config key 'dampingfactor'. Did you mean 'damping_factor'?"},
    {"CALL betweenness({sample_size: 0})", "sample_size must be greater than 0"},
    {"CALL closeness({sample_size: -4})", "sample_size must be greater than 0"},
    {"CALL ready_set()", std::string(languages::cypher::procedures::kReadySetNeedsDoneText)},
    {"CALL dependency_frontier({done: ' '})", std::string(languages::cypher::procedures::kReadySetNeedsDoneText)},
    {"CALL ready_set({done: 3})", std::string(languages::cypher::procedures::kReadySetNeedsDoneText)},
};

INSTANTIATE_TEST_SUITE_P(Statements, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::to_string(info.index); });

// The option has to be checked before any early return for an empty graph. Without the bad option
// the same call answers no rows, as the EmptyGraph test shows.
TEST(Refusals, SampleSizeZeroFailsOnAnEmptyGraphToo) {
  EXPECT_EQ(answer(graph_of(""), "CALL betweenness({sample_size: 0})"),
            std::vector<std::string>{execution_error("sample_size must be greater than 0")});
}

// The predicate keeps its leading and trailing space in the message, so it must be quoted before
// any trimming. Only the start is compared, because the parser's own explanation follows it.
TEST(Refusals, AnUnparsableWherePredicateQuotesItAsWritten) {
  const auto rows = answer(graph_of(kPath), "CALL pagerank({where: ' n.name = '})");
  // An ASSERT, not an EXPECT, because the next line reads rows[0], which does not exist in an
  // empty vector.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].starts_with(execution_error("invalid `where` predicate ' n.name = ': "))) << rows[0];
}

// A condition is bound on its own: a text that closes it and goes on with clauses is refused where it goes on,
// instead of running the condition before it (or anything it adds) as part of a statement built around it.
struct GoingOnCase {
  // Placed between double quotes in the statement, so it may hold single quotes but no double
  // quote.
  std::string condition;
  std::string where;  // where the text is refused: the column and the token found there
};

void PrintTo(const GoingOnCase& c, std::ostream* out) { *out << c.condition; }

class ConditionsThatGoOn : public ::testing::TestWithParam<GoingOnCase> {};

// Each condition goes through both options that take one, where and done. The message speaks of a
// `where` predicate in both cases.
TEST_P(ConditionsThatGoOn, AreRefusedNotRun) {
  const GoingOnCase& c = GetParam();
  for (const char* option : {"pagerank({where: ", "ready_set({done: "}) {
    // The third condition, for instance, becomes CALL pagerank({where: "n.name = 'a') OR (true"}).
    // It would balance if pasted between parentheses, but bound on its own it has a stray closing
    // parenthesis.
    const std::string call = "CALL " + std::string(option) + "\"" + c.condition + "\"})";
    const auto rows = answer(graph_of(kPath), call + " YIELD node RETURN node.name");
    // An accepted condition could also answer a single row, so the count only guards the access to
    // rows[0]; the text comparison below is what tells a refusal from a result.
    ASSERT_EQ(rows.size(), 1u) << call;
    // The message goes on with the condition's line and a caret under the place.
    EXPECT_TRUE(rows[0].starts_with(execution_error("invalid `where` predicate '" + c.condition +
                                                    "': Cypher syntax error at line 1, " + c.where + "\n")))
        << call << ": " << rows[0];
  }
}

// Columns count from 1 within the condition, not within the whole CALL statement. In n.name = 'a'
// RETURN the literal ends at column 12 and a space takes 13, so RETURN is at 14. A parenthesis
// directly after the literal is at 13, and WITH after true and a space is at 6.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionsThatGoOn,
    ::testing::Values(
        GoingOnCase{"n.name = 'a' RETURN n UNION MATCH (n) WHERE true",
                    "col 14: Unexpected token after the condition: RETURN"},
        GoingOnCase{"true WITH n WHERE n.name = 'b'", "col 6: Unexpected token after the condition: WITH"},
        GoingOnCase{"n.name = 'a') OR (true", "col 13: Unexpected token after the condition: )"},
        GoingOnCase{"n.name = 'a' RETURN n LIMIT 0", "col 14: Unexpected token after the condition: RETURN"}),
    [](const auto& info) { return std::to_string(info.index); });

// A mistyped type would match no relationships, every node would seem to have nothing left to wait
// for, and the answer would look valid. Both names of the procedure must therefore refuse it, each
// quoting the name it was called by.
TEST(Refusals, AnUnknownPrerequisiteTypeIsRefusedByTheDependencyFrontierOnly) {
  const DirGraph graph = graph_of(kDependencies);
  for (const char* name : {"ready_set", "dependency_frontier"}) {
    // The call needs a valid done condition, or the refusal for a missing one could be reported
    // instead of the type.
    const auto rows = answer(graph, "CALL " + std::string(name) + "({" + std::string(kDone) + ", relationship: 'NEDS'})");
    ASSERT_EQ(rows.size(), 1u);
    const std::string head = execution_error("CALL " + std::string(name) + "(): unknown relationship type 'NEDS'.");
    EXPECT_TRUE(rows[0].starts_with(head)) << rows[0];
    // The known types are listed in alphabetical order. The search starts at the line break, so a
    // hint between the first sentence and the list would not fail this test.
    EXPECT_NE(rows[0].find("\n  Valid types: NEEDS, SEE\n  A relationship type that matches no edges would report "
                           "every node as ready"),
              std::string::npos)
        << rows[0];
  }
  // A known type in the list passes; other procedures run with an unknown type and find no relationships.
  EXPECT_EQ(answer(graph, "CALL ready_set({" + std::string(kDone) + ", relationship: ['NEEDS']}) YIELD node "
                          "RETURN node.name"),
            std::vector<std::string>({S("b"), S("d"), S("e")}));
  // The scores are read through max because a single 0.0 proves that no node has a relationship
  // counted, while the call itself still succeeds.
  EXPECT_EQ(answer(graph, "CALL degree({relationship: 'NEDS', normalized: false}) YIELD score RETURN max(score)"),
            std::vector<std::string>{"Float64(0.0)"});
}

// The rows, or the error, of a call on kTyped, with the warnings the statement answered.
struct ScopeTypeCase {
  std::string label;
  std::string query;
  // Off by default, which means unknown types warn; when on, the call fails instead.
  bool refuse_unknown_types = false;
  std::vector<std::string> rows;
  std::vector<std::string> warnings;
};

void PrintTo(const ScopeTypeCase& c, std::ostream* out) { *out << c.query; }

class ScopeTypes : public ::testing::TestWithParam<ScopeTypeCase> {};

// Both lists are compared in order, which is how the case on relationship warnings before
// node-type warnings is decided. For a refused call answer_with_warnings returns no warnings by
// construction, so the empty list in those cases says nothing more than that it failed.
TEST_P(ScopeTypes, WarnAboutUnknownTypesOrRefuseThemUnderTheSwitch) {
  const ScopeTypeCase& c = GetParam();
  DirGraph graph = graph_of(kTyped);
  // The switch belongs to the graph's session and not to the statement, so it is set before the
  // query runs. Each case builds its own graph, which keeps the setting from reaching the next
  // one.
  DirGraphBuilder::session(graph).refuse_unknown_algorithm_types = c.refuse_unknown_types;
  const Answer answered = answer_with_warnings(graph, c.query);
  EXPECT_EQ(answered.rows, c.rows);
  EXPECT_EQ(answered.warnings, c.warnings);
}

// Builds the full warning, since warnings are compared whole. A hint must bring its own leading
// space, because it is appended directly after the full stop.
std::string unknown_relationship(std::string_view call, std::string_view type, std::string_view hint = "") {
  return "CALL " + std::string(call) + "() references unknown relationship type '" + std::string(type) +
         "' \u2014 the graph has no such edge type, so the scoped subgraph has no edges of it." + std::string(hint);
}

// Differs from the relationship text in its ending, because an unknown node type takes nodes out
// of the scope while an unknown relationship type leaves the nodes and removes the edges.
std::string unknown_node_type(std::string_view call, std::string_view type, std::string_view hint = "") {
  return "CALL " + std::string(call) + "() references unknown node type '" + std::string(type) +
         "' \u2014 the graph has no such type, so it contributes no nodes." + std::string(hint);
}

// Starts with a line break because it follows the list of valid types. The text is the same for
// every procedure that refuses a relationship type, even degree, which has no notion of done;
// refusals of node types end after the list.
const std::string kRelationshipRefusalReason =
    "\n  A relationship type that matches no edges would report every node as ready (an empty dependency list "
    "satisfies the 'all dependencies done' test vacuously), so this is refused rather than answered.";

// The counts follow from kTyped, which has four nodes, three of them F. With the type list R and
// NOPE only the R edges f2-f3 and d-f1 count, so no node exceeds a degree of 1.0. Fn and Dox are
// close enough to F and Doc for a hint, while Nothing and NOPE get none.
const std::vector<ScopeTypeCase> kScopeTypes = {
    {"an unknown relationship type warns and leaves no relationships",
     "CALL degree({relationship: 'NOPE', normalized: false}) YIELD score RETURN count(score), max(score)", false,
     {I(4) + " | Float64(0.0)"}, {unknown_relationship("degree", "NOPE")}},
    {"only the unknown name of a list warns",
     "CALL degree({relationship: ['R', 'NOPE'], normalized: false}) YIELD score RETURN max(score)", false,
     {"Float64(1.0)"}, {unknown_relationship("degree", "NOPE")}},
    {"the connection_types spelling is checked too",
     "CALL k_core({connection_types: 'NOPE'}) YIELD node RETURN count(node)", false, {I(0)},
     {unknown_relationship("k_core", "NOPE")}},
    {"an unknown node type warns and contributes no nodes",
     "CALL pagerank({node_types: ['F', 'Fn']}) YIELD node RETURN count(node)", false, {I(3)},
     {unknown_node_type("pagerank", "Fn", " Did you mean 'F'?")}},
    {"a near miss carries a hint", "CALL connected_components({node_type: 'Dox'}) YIELD node RETURN count(node)",
     false, {I(0)}, {unknown_node_type("connected_components", "Dox", " Did you mean 'Doc'?")}},
    {"relationship warnings come before node-type warnings",
     "CALL closeness({node_type: 'Nothing', relationship: 'NOPE'}) YIELD node RETURN count(node)", false, {I(0)},
     {unknown_relationship("closeness", "NOPE"), unknown_node_type("closeness", "Nothing")}},
    {"a relationship given as a number is not checked",
     "CALL degree({relationship: 3}) YIELD node RETURN count(node)", false, {I(4)}, {}},
    {"known types raise nothing", "CALL louvain({node_type: 'F', relationship: ['R', 'S']}) YIELD node "
     "RETURN count(node)", false, {I(3)}, {}},
    {"the same warning twice in one statement appears once",
     "CALL k_core({node_type: 'Nothing'}) YIELD node RETURN node UNION CALL k_core({node_type: 'Nothing'}) "
     "YIELD node RETURN node", false, {}, {unknown_node_type("k_core", "Nothing")}},
    {"under the switch an unknown relationship type is refused",
     "CALL degree({relationship: ['R', 'NOPE']})", true,
     {execution_error("CALL degree(): unknown relationship type 'NOPE'.\n  Valid types: R, S" +
                      kRelationshipRefusalReason)}, {}},
    {"under the switch an unknown node type is refused", "CALL eccentricity({node_type: 'Dox'})", true,
     {execution_error("CALL eccentricity(): unknown node type 'Dox'. Did you mean 'Doc'?\n  Valid types: Doc, F")}, {}},
    {"under the switch the relationship type is reported first",
     "CALL pagerank({node_type: 'Nothing', relationship: 'NOPE'})", true,
     {execution_error("CALL pagerank(): unknown relationship type 'NOPE'.\n  Valid types: R, S" +
                      kRelationshipRefusalReason)}, {}},
    {"under the switch known types run", "CALL degree({node_type: 'F', relationship: 'S'}) YIELD node "
     "RETURN count(node)", true, {I(3)}, {}},
};

INSTANTIATE_TEST_SUITE_P(Statements, ScopeTypes, ::testing::ValuesIn(kScopeTypes),
                         [](const auto& info) { return std::to_string(info.index); });

// Neither name exists in the empty graph, yet no warning is given: with no types at all there is
// nothing to check a name against.
TEST(ScopeTypes, AGraphWithoutTypesReportsNothing) {
  const Answer answered = answer_with_warnings(graph_of(""), "CALL pagerank({relationship: 'R', node_type: 'N'})");
  EXPECT_EQ(answered.rows, std::vector<std::string>{});
  EXPECT_EQ(answered.warnings, std::vector<std::string>{});
}

// Goes through execute_mut, a different entry point from the execute_read used by answer, so the
// warnings have to be passed on there as well.
TEST(ScopeTypes, AWriteStatementAnswersTheWarningToo) {
  DirGraph graph = graph_of(kTyped);
  const auto wrote = languages::cypher::write::execute_mut(
      graph, "CALL degree({node_type: ['F', 'Fx']}) YIELD node, score SET node.degree = score", {});
  ASSERT_TRUE(wrote.has_value()) << wrote.error().message();
  // One property for each of the three F nodes; the unknown Fx adds none but does not stop the
  // write.
  EXPECT_EQ(wrote->counters.properties_set, 3u);
  EXPECT_EQ(wrote->warnings, std::vector<std::string>{unknown_node_type("degree", "Fx", " Did you mean 'F'?")});
}

// The cap is inclusive. The nodes have no relationships, so each search ends where it starts and
// the largest allowed graph still runs quickly.
TEST(EccentricityCap, TwentyThousandNodesRunAndOneMoreIsRefused) {
  DirGraph graph = graph_of("UNWIND range(1, 20000) AS i CREATE (:N)");
  EXPECT_EQ(answer(graph, "CALL diameter()"), std::vector<std::string>{I(0)});
  // Adds one node to the same graph, so the node count is the only difference between the accepted
  // call and the refused ones.
  const auto added = languages::cypher::write::execute_mut(graph, "CREATE (:N)", {});
  ASSERT_TRUE(added.has_value());
  // Both procedures share this text, which names them together, so it does not depend on which one
  // was called.
  const std::string refusal = execution_error(
      "eccentricity/diameter is an all-pairs O(V\u00b7(V+E)) computation; the scoped subgraph has 20001 nodes (cap "
      "20000). Narrow it with {node_type, relationship} scoping, or compute on a smaller subgraph.");
  EXPECT_EQ(answer(graph, "CALL eccentricity()"), std::vector<std::string>{refusal});
  EXPECT_EQ(answer(graph, "CALL diameter()"), std::vector<std::string>{refusal});
}

// Ten isolated nodes share the rank equally, so the score alone decides nothing and node order has
// to break the tie. The names are the integers 0 to 9 in creation order, so any swap shows up in
// the rows.
TEST(Ties, TenEqualScoresComeBackInNodeOrder) {
  const DirGraph graph = graph_of("UNWIND range(0, 9) AS i CREATE (:N {name: i})");
  const auto rows = answer(graph, "CALL pagerank() YIELD node RETURN node.name");
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(I(i));
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace tessel::graph::algorithms::testing
