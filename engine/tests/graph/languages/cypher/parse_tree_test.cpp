// The shape of parsed statements: operator precedence, predicate conversion, pattern records, projection
// rules and the rewrites the parser makes.
#include <gtest/gtest.h>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher {
namespace {

using testing::case_name;

// One statement and the text format_query must give for its parsed form. The written side exposes
// grouping: 2 ^ 3 ^ 2 comes back as pow(pow(2, 3), 2), so powers group from the left and mean 64,
// not 512.
struct ShapeCase {
  const char* text;
  const char* written;  // the statement written back; operands of compound operators are parenthesised
};

// GoogleTest finds this overload by argument type and prints the statement itself when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.text; }

class StatementShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StatementShapeTest, ParsesToTheExpectedShape) {
  EXPECT_EQ(format_query(testing::parse_ok(GetParam().text)), GetParam().written);
}

// Rows that look alike often differ in one deciding detail. ORDER BY n.name turns into the alias k
// when the WITH aggregates or is DISTINCT, but stays as written in the plain WITH, and also beside
// a star, where no item gives n.name an alias. A unary minus binds tighter than a power, so -2 ^ 2
// is pow(-2, 2). An open lower bound is filled in, *..5 becoming *1..5, while *12.. keeps its open
// end. The index in the test name keeps names unique even when two texts reduce to the same
// case_name.
INSTANTIATE_TEST_SUITE_P(
    Cypher, StatementShapeTest,
    ::testing::Values(
        ShapeCase{"RETURN a OR b XOR c AND NOT d AS x",
                  "RETURN a OR (b XOR (c AND NOT d)) AS x"},
        ShapeCase{"RETURN 2 ^ 3 ^ 2 AS x", "RETURN pow(pow(2, 3), 2) AS x"},
        ShapeCase{"RETURN -2 ^ 2 AS x", "RETURN pow(-2, 2) AS x"},
        ShapeCase{"RETURN - - 1 AS x", "RETURN --1 AS x"},
        ShapeCase{"RETURN a - b - c AS x", "RETURN a - b - c AS x"},
        ShapeCase{"RETURN a - (b - c) AS x", "RETURN a - (b - c) AS x"},
        ShapeCase{"RETURN a - -b AS x", "RETURN a - (-b) AS x"},
        ShapeCase{"RETURN 1 + 2 * 3 AS x", "RETURN 1 + (2 * 3) AS x"},
        ShapeCase{"RETURN a + b IS NULL AS x", "RETURN (a + b) IS NULL AS x"},
        ShapeCase{"RETURN NOT a = b AS x", "RETURN NOT a = b AS x"},
        ShapeCase{"RETURN NOT (a AND b) AS x", "RETURN NOT (a AND b) AS x"},
        ShapeCase{"RETURN x IS NULL = true AS x", "RETURN x IS NULL = true AS x"},
        ShapeCase{"RETURN a = b IS NULL AS x", "RETURN a = b IS NULL AS x"},
        ShapeCase{"MATCH (n) WHERE n.active RETURN n", "MATCH (n) WHERE n.active RETURN n"},
        ShapeCase{"MATCH (n) WHERE n.active <> false RETURN n", "MATCH (n) WHERE n.active <> false RETURN n"},
        ShapeCase{"MATCH (n) WHERE n.x IS NULL OR n.y IS NOT NULL RETURN n",
                  "MATCH (n) WHERE n.x IS NULL OR n.y IS NOT NULL RETURN n"},
        ShapeCase{"MATCH (n) WHERE n:Person:Admin RETURN n", "MATCH (n) WHERE n:Person AND n:Admin RETURN n"},
        ShapeCase{"MATCH (n) WHERE (n) RETURN n", "MATCH (n) WHERE n RETURN n"},
        ShapeCase{"MATCH (n) WHERE (n:Person) RETURN n", "MATCH (n) WHERE EXISTS((n:Person)) RETURN n"},
        ShapeCase{"MATCH (n) WHERE NOT (a)-->(b) RETURN n", "MATCH (n) WHERE NOT EXISTS((a)-[]->(b)) RETURN n"},
        ShapeCase{"MATCH (n) WHERE EXISTS { (a)-->(b) } RETURN n", "MATCH (n) WHERE EXISTS { (a)-[]->(b) } RETURN n"},
        ShapeCase{"RETURN a = b IN c AS x", "RETURN a = (b IN c) AS x"},
        ShapeCase{"RETURN x IN [[1]][0] AS x", "RETURN x IN ([[1]][0]) AS x"},
        // In a comprehension a bar after a label test starts the mapping: labels join by ':' only there.
        ShapeCase{"MATCH p = (a)-->(b) RETURN [v IN nodes(p) WHERE v:X | 1] AS x",
                  "MATCH p = (a)-[]->(b) RETURN [v IN nodes(p) WHERE v:X | 1] AS x"},
        ShapeCase{"RETURN [v IN l WHERE v:X:Y | v.name] AS x", "RETURN [v IN l WHERE v:X AND v:Y | v.name] AS x"},
        ShapeCase{"RETURN [v IN l WHERE v:X|v] AS x", "RETURN [v IN l WHERE v:X | v] AS x"},
        ShapeCase{"RETURN x IN [1, 2] AS a, x IN $l AS b, x IN ([1]) AS c",
                  "RETURN x IN [1, 2] AS a, x IN $l AS b, x IN ([1]) AS c"},
        ShapeCase{"RETURN n.name.first AS x, $p.name AS y, f(x).y AS z",
                  "RETURN n.name.first AS x, $p.name AS y, f(x).y AS z"},
        ShapeCase{"RETURN (n).name AS x", "RETURN (n).name AS x"},
        ShapeCase{"RETURN tessel.UPPER(x) AS x, ns.Fn(x) AS y", "RETURN upper(x) AS x, ns.fn(x) AS y"},
        ShapeCase{"RETURN size((a)-->(b)) AS x", "RETURN COUNT { (a)-[]->(b) } AS x"},
        ShapeCase{"RETURN count(DISTINCT) AS x", "RETURN count(`DISTINCT`) AS x"},
        ShapeCase{"RETURN count(distinct) AS x", "RETURN count(`distinct`) AS x"},
        ShapeCase{"MATCH (n {score: 1.0, big: 1e20, tiny: 1.5e-7}) RETURN n",
                  "MATCH (n {big: 1e20, score: 1.0, tiny: 1.5e-7}) RETURN n"},
        ShapeCase{"MATCH (n:Order)-[:order]->(m:`true`) RETURN n",
                  "MATCH (n:`Order`)-[:`order`]->(m:`true`) RETURN n"},
        ShapeCase{"MATCH (a)-[*]->(b)-[*12..]->(c)-[*..5]->(d)-[*3]->(e) RETURN a",
                  "MATCH (a)-[*]->(b)-[*12..]->(c)-[*1..5]->(d)-[*3]->(e) RETURN a"},
        ShapeCase{"MATCH (n) WITH n.name AS k, count(*) AS c ORDER BY n.name RETURN k",
                  "MATCH (n) WITH n.name AS k, count(*) AS c ORDER BY k RETURN k"},
        ShapeCase{"MATCH (n) WITH n.name AS k, n.age AS a ORDER BY n.name RETURN k",
                  "MATCH (n) WITH n.name AS k, n.age AS a ORDER BY n.name RETURN k"},
        ShapeCase{"MATCH (n) WITH DISTINCT n.name AS k ORDER BY n.name DESC NULLS FIRST RETURN k",
                  "MATCH (n) WITH DISTINCT n.name AS k ORDER BY k DESC NULLS FIRST RETURN k"},
        ShapeCase{"MATCH (n) WITH *, count(*) AS c ORDER BY n.name RETURN c",
                  "MATCH (n) WITH *, count(*) AS c ORDER BY n.name RETURN c"},
        ShapeCase{"MATCH (n) RETURN n OFFSET 5", "MATCH (n) RETURN n SKIP 5"},
        ShapeCase{"MATCH (n) RETURN n FORMAT CSV LIMIT 5", "MATCH (n) RETURN n FORMAT CSV"},
        ShapeCase{"CALL { WITH a MATCH (a)-->(b) RETURN b } RETURN b",
                  "CALL { WITH a MATCH (a)-[]->(b) RETURN b } RETURN b"},
        ShapeCase{"INSERT (n IS A) INSERT (is) INSERT (IS P) INSERT (is IS P)",
                  "CREATE (n:A) CREATE (`is`) CREATE (:P) CREATE (`is`:P)"},
        ShapeCase{"MERGE (a) ON MATCH SET a.x = 1 ON MATCH SET a.y = 2", "MERGE (a) ON MATCH SET a.y = 2"},
        ShapeCase{"RETURN 1 AS x UNION RETURN 2 AS x INTERSECT RETURN 3 AS x",
                  "RETURN 1 AS x UNION RETURN 2 AS x INTERSECT RETURN 3 AS x"},
        ShapeCase{"CALL table.delete({name: 'x'}) YIELD ok RETURN ok",
                  "CALL table.delete({name: 'x'}) YIELD ok RETURN ok"}),
    [](const auto& info) { return case_name(info.param.text) + "_" + std::to_string(info.index); });

// The written form adds no parentheses around either comparison, so it cannot show which side IS
// NULL belongs to. The rendered tree can, which is why this test compares that instead.
TEST(CypherParseTree, IsNullBindsTighterThanComparison) {
  const CypherQuery q = testing::parse_ok("RETURN x IS NULL = true AS a, a = b IS NULL AS b");
  ASSERT_EQ(q.clauses.size(), 1u);
  const auto& items = q.clauses[0].as<ReturnClause>()->items;
  // Here IS NULL takes only x, and the comparison then sets that result against true.
  EXPECT_EQ(render_expression(items[0].expression),
            "PredicateExpr(Comparison { left: IsNull(Variable(\"x\")), operator: Equals, right: "
            "Literal(Boolean(true)), truth_test: false })");
  // Here IS NULL takes only b, so the text means a = (b IS NULL) and not (a = b) IS NULL.
  EXPECT_EQ(render_expression(items[1].expression),
            "PredicateExpr(Comparison { left: Variable(\"a\"), operator: Equals, right: IsNull(Variable(\"b\")), "
            "truth_test: false })");
}

// A number's spelling decides its kind: 1.0 stays a float although its value is whole, 1e20 is a
// float by its exponent alone, and a bare 1 is an integer. Losing the kind would make 1.0 and 1
// the same record.
TEST(CypherParseTree, FloatsInPatternsKeepTheirKind) {
  const CypherQuery q = testing::parse_ok("MATCH (n {score: 1.0, big: 1e20, n: 1}) RETURN n");
  // The first element of a pattern is its start node. std::get throws if the element holds an edge
  // instead, so a wrong shape fails the test here rather than in the checks below.
  const auto& node = std::get<NodePattern>(q.clauses[0].as<MatchClause>()->patterns[0].elements[0].v);
  const auto& props = *node.properties;
  EXPECT_EQ(render_value(std::get<matcher::Equals>(props.at("score").v).value), "Float64(1.0)");
  EXPECT_EQ(render_value(std::get<matcher::Equals>(props.at("big").v).value), "Float64(1e20)");
  EXPECT_EQ(render_value(std::get<matcher::Equals>(props.at("n").v).value), "Int64(1)");
}

// An inline property value is stored under the matcher that suits its form. A plain literal such
// as 2020 is held directly, a parameter by its name, and a property of another variable as a
// variable and property pair. The list, the negative number and null are held as expressions.
TEST(CypherParseTree, InlineValuesTheTextCannotHoldBecomeExpressions) {
  const CypherQuery q =
      testing::parse_ok("MATCH (n {tags: ['a'], t: -1, x: null, since: 2020, name: $p, id: other.id}) RETURN n");
  const auto& props = *std::get<NodePattern>(q.clauses[0].as<MatchClause>()->patterns[0].elements[0].v).properties;
  EXPECT_TRUE(std::holds_alternative<matcher::EqualsExpr>(props.at("tags").v));
  EXPECT_TRUE(std::holds_alternative<matcher::EqualsExpr>(props.at("t").v));
  // Null goes down the expression route too, and arrives there as an ordinary null literal.
  EXPECT_EQ(render_expression(*std::get<matcher::EqualsExpr>(props.at("x").v).expr), "Literal(Null)");
  EXPECT_TRUE(std::holds_alternative<matcher::Equals>(props.at("since").v));
  // The stored name has no dollar sign, unlike parameter labels, whose text keeps it.
  EXPECT_EQ(std::get<matcher::EqualsParam>(props.at("name").v).name, "p");
  const auto& node_prop = std::get<matcher::EqualsNodeProp>(props.at("id").v);
  EXPECT_EQ(node_prop.var + "." + node_prop.prop, "other.id");
}

// A label given by a parameter is recorded twice: its text with the dollar sign stays in the label
// list, and a separate entry pairs the bare parameter name with the slot it fills. The slot tells
// which label of the list must be replaced by the parameter's value.
TEST(CypherParseTree, ParameterLabelsRecordTheirSlots) {
  const CypherQuery q = testing::parse_ok("MATCH (n:$x:Y:$z)-[:$t|U]->(m:$a|B) RETURN n");
  const auto& els = q.clauses[0].as<MatchClause>()->patterns[0].elements;
  // Only the first node is put in the rendered pattern, which keeps the expected text to that
  // node. Slots count node_type as 0 and go on through extra_labels, so in n:$x:Y:$z the parameter
  // x has slot 0, Y takes slot 1 without an entry, and z has slot 2.
  EXPECT_EQ(render_pattern(Pattern{{els[0]}}),
            "Pattern { elements: [Node(NodePattern { variable: Some(\"n\"), node_type: Some(\"$x\"), extra_labels: "
            "[\"Y\", \"$z\"], alt_labels: None, properties: None, label_params: [ParamLabel { slot: 0, param: \"x\" "
            "}, ParamLabel { slot: 2, param: \"z\" }] })] }");
  const auto& edge = std::get<EdgePattern>(els[1].v);
  // Of the two types in $t|U only the first is a parameter, so there is one entry, at slot 0.
  ASSERT_EQ(edge.type_params.size(), 1u);
  EXPECT_EQ(edge.type_params[0].slot, 0u);
  const auto& alt = std::get<NodePattern>(els[2].v);
  // With a bar between them the labels are alternatives and all of them go into alt_labels, the
  // first included, instead of being split between node_type and extra_labels.
  EXPECT_EQ(*alt.alt_labels, (std::vector<std::string>{"$a", "B"}));
  EXPECT_EQ(alt.label_params[0].param, "a");
}

TEST(CypherParseTree, LabelCheckHoldsTheParameter) {
  const CypherQuery q = testing::parse_ok("MATCH (n) WHERE n:$lbl RETURN n");
  // The WHERE after a plain MATCH is a clause of its own, hence index 1. The label keeps its
  // dollar sign while label_param holds the bare name, so a reader can tell this parameter from a
  // label that is merely spelled with a dollar.
  EXPECT_EQ(render_predicate(q.clauses[1].as<WhereClause>()->predicate),
            "LabelCheck { variable: \"n\", label: \"$lbl\", label_param: Some(\"lbl\") }");
}

// Patterns inside EXISTS sit in one flat list, and pattern_groups gives the group number of each.
// A comma stays in the group and another MATCH opens the next: (a)-->(b) and (c) are both in group
// 0, and (d) is in group 1.
TEST(CypherParseTree, ExistsGroupsFollowMatchKeywords) {
  const CypherQuery q = testing::parse_ok("MATCH (n) WHERE EXISTS { MATCH (a)-->(b), (c) MATCH (d) } RETURN n");
  const auto* exists = q.clauses[1].as<WhereClause>()->predicate.as<pred::Exists>();
  // The predicate lookup gives a null pointer when the kind differs, so this must hold before the
  // groups are read.
  ASSERT_NE(exists, nullptr);
  EXPECT_EQ(exists->pattern_groups, (std::vector<std::uint64_t>{0, 0, 1}));
}

// Only named paths get an assignment, so the assignment list can be shorter than the pattern list
// and its positions do not match. The stored index makes the link: p points at pattern 0, the
// unnamed (x) is pattern 1 and has no entry, and q points at pattern 2.
TEST(CypherParseTree, PathAssignmentsPointAtTheirPatterns) {
  const CypherQuery q = testing::parse_ok("MATCH p = (a)-->(b), (x), q = (c)-[*]-(d) RETURN p");
  ASSERT_EQ(q.clauses.size(), 2u);
  const auto& m = *q.clauses[0].as<MatchClause>();
  ASSERT_EQ(m.path_assignments.size(), 2u);
  EXPECT_EQ(m.path_assignments[0].pattern_index, 0u);
  EXPECT_FALSE(m.path_assignments[0].is_shortest_path);
  EXPECT_EQ(m.path_assignments[1].pattern_index, 2u);
  const CypherQuery s = testing::parse_ok("MATCH q = allShortestPaths((c)-[*]-(d)) RETURN q");
  ASSERT_EQ(s.clauses.size(), 2u);
  const auto& a = s.clauses[0].as<MatchClause>()->path_assignments.at(0);
  // The two flags are separate: the first says that a shortest path is wanted, the second that all
  // paths of that length are.
  EXPECT_TRUE(a.is_shortest_path);
  EXPECT_TRUE(a.all_shortest);
}

// In Cypher the WHERE of an OPTIONAL MATCH is part of the match: a row that fails it is kept with
// nulls. As a separate clause it would filter the row away, so it is stored inside the match. For
// a plain MATCH both readings give the same rows, and the filter stands as its own clause, making
// three.
TEST(CypherParseTree, OptionalMatchKeepsItsWhereAndMatchDoesNot) {
  EXPECT_EQ(testing::parse_ok("MATCH (n) WHERE n.x = 1 RETURN n").clauses.size(), 3u);
  const CypherQuery q = testing::parse_ok("OPTIONAL MATCH (n) WHERE n.x = 1 RETURN n");
  ASSERT_EQ(q.clauses.size(), 2u);
  EXPECT_TRUE(q.clauses[0].as<OptionalMatchClause>()->match.where_clause.has_value());
}

// A set operation is the last clause of its left arm and owns the whole rest of the statement as a
// nested query. Code that walks the arms must therefore follow query from one UnionClause to the
// next instead of scanning one clause list.
TEST(CypherParseTree, UnionNestsToTheRight) {
  const CypherQuery q = testing::parse_ok("RETURN 1 AS x UNION ALL RETURN 2 AS x EXCEPT RETURN 3 AS x");
  ASSERT_EQ(q.clauses.size(), 2u);
  const auto& first = *q.clauses[1].as<UnionClause>();
  EXPECT_TRUE(first.all);
  EXPECT_EQ(first.kind, SetOperationKind::Union);
  // The EXCEPT is found in the nested query, behind that arm's own RETURN. ALL belongs to the
  // operator it is written after, so it is set on the outer UNION and not here.
  const auto& second = *first.query->clauses[1].as<UnionClause>();
  EXPECT_EQ(second.kind, SetOperationKind::Except);
  EXPECT_FALSE(second.all);
}

TEST(CypherParseTree, SubqueryScopes) {
  // Packs a subquery's import into one string: the scope kind as a number, the imported names in
  // order, then the clause count of the body. For example, 1,b,a:1 is kind 1, names b and a, one
  // body clause. The numbers follow the order of the kind's enumerators, so reordering those
  // changes the expected texts.
  const auto import_of = [](std::string_view text) {
    const CypherQuery q = testing::parse_ok(text);
    const auto& call = *q.clauses[0].as<CallSubqueryClause>();
    std::string out = std::to_string(static_cast<int>(call.import.kind));
    for (const auto& n : call.import.names) out += "," + n;
    return out + ":" + std::to_string(call.body->clauses.size());
  };
  EXPECT_EQ(import_of("CALL { MATCH (n) RETURN n } RETURN n"), "0:2");
  // The leading WITH is taken as the import and leaves the body, so only the RETURN is counted.
  EXPECT_EQ(import_of("CALL { WITH a, b RETURN a AS x } RETURN x"), "0,a,b:1");
  // The names imported by both arms are gathered into one list. The count is 3, one more than the
  // RETURN and UNION of the star case below, so here the leading WITH still counts as a body
  // clause.
  EXPECT_EQ(import_of("CALL { WITH a RETURN a.x AS v UNION WITH b RETURN b.x AS v } RETURN v"), "0,a,b:3");
  // Names keep the order in which they are written; they are not sorted.
  EXPECT_EQ(import_of("CALL (b, a) { RETURN 1 AS x } RETURN x"), "1,b,a:1");
  EXPECT_EQ(import_of("CALL (*) { RETURN 1 AS x UNION RETURN 2 AS y } RETURN x"), "2:2");
  // Empty parentheses are a kind of their own, distinct from leaving the parentheses out, which
  // gives kind 0 above.
  EXPECT_EQ(import_of("CALL () { RETURN 1 AS x } RETURN x"), "3:1");
}

// The display list holds a pair of column name and source text only where the two differ, so an
// ordinary statement carries none. Blanks around an item do not count as a difference, as the
// space before the second comma shows.
TEST(CypherParseTree, ColumnDisplayKeepsOnlyTextsThatDiffer) {
  const CypherQuery same = testing::parse_ok("MATCH (n) RETURN n.name, count(*) , n.x AS y");
  EXPECT_TRUE(same.column_display.empty());
  // Blanks inside an item do count, as do parentheses around a parameter name and backquotes. The
  // comment after the last item is not part of its text.
  const CypherQuery spaced = testing::parse_ok("MATCH (n) RETURN count( * ), $(p), `n` // note\n");
  ASSERT_EQ(spaced.column_display.size(), 3u);
  EXPECT_EQ(spaced.column_display[0], (std::pair<std::string, std::string>{"count(*)", "count( * )"}));
  EXPECT_EQ(spaced.column_display[1], (std::pair<std::string, std::string>{"$p", "$(p)"}));
  EXPECT_EQ(spaced.column_display[2], (std::pair<std::string, std::string>{"n", "`n`"}));
  // The slashes inside the string must not be taken for a comment, nor the escaped quote for the
  // string's end; otherwise the first text would be cut short. Only the slashes after the last
  // item begin a comment.
  const CypherQuery quoted = testing::parse_ok("RETURN \"a\\\"//b\" , 'x' // c");
  const auto& items = quoted.clauses[0].as<ReturnClause>()->items;
  EXPECT_EQ(*items[0].display, "\"a\\\"//b\"");
  EXPECT_EQ(*items[1].display, "'x'");
  EXPECT_TRUE(testing::parse_ok("CALL { RETURN 1 + 1 } RETURN 2").column_display.empty());
}

TEST(CypherParseTree, PrefixSetsFlagsAndContext) {
  const CypherQuery q = testing::parse_ok("FOR VALID_TIME AS OF '2024-01-01' EXPLAIN MATCH (n) RETURN n");
  EXPECT_TRUE(q.explain);
  ASSERT_TRUE(q.context.has_value());
  // The position counts tokens, not characters: FOR, VALID_TIME, AS, OF, the date and EXPLAIN are
  // tokens 0 to 5, so MATCH is token 6.
  EXPECT_EQ(q.context->body_start, 6u);
  const CypherQuery all = testing::parse_ok("for valid_time all MATCH (n) RETURN n");
  EXPECT_EQ(all.context->axis, "valid_time");
  // ALL names no instant, so the context exists with its axis set but without an as_of value.
  EXPECT_FALSE(all.context->instant.as_of.has_value());
}

struct AggregateCase {
  const char* expression;
  bool aggregates;
};

void PrintTo(const AggregateCase& c, std::ostream* os) { *os << c.expression; }

class AggregateDetectionTest : public ::testing::TestWithParam<AggregateCase> {};

// The expression is wrapped in a RETURN and parsed, so the check sees the tree as the parser
// leaves it, with function names already in lower case. That is why Sum(x) counts as an aggregate
// here.
TEST_P(AggregateDetectionTest, FindsAggregateCalls) {
  const CypherQuery q = testing::parse_ok(std::string("RETURN ") + GetParam().expression + " AS x");
  EXPECT_EQ(contains_aggregate(q.clauses[0].as<ReturnClause>()->items[0].expression), GetParam().aggregates);
}

// An aggregate is found at any of the tried depths: in a call argument, under a subscript, in
// either part of a CASE, in a comparison or in a map value. Two forms do not count: the window
// call rank() OVER, and a count inside the filter of a list comprehension.
INSTANTIATE_TEST_SUITE_P(Cypher, AggregateDetectionTest,
                         ::testing::Values(AggregateCase{"size(collect(x))", true}, AggregateCase{"collect(x)[0]", true},
                                           AggregateCase{"CASE WHEN count(x) > 1 THEN 1 END", true},
                                           AggregateCase{"CASE WHEN x THEN count(x) END", true},
                                           AggregateCase{"count(x) > 1", true},
                                           AggregateCase{"count(x) AND true", true},
                                           AggregateCase{"Sum(x)", true}, AggregateCase{"percentile_cont(x, 0.5)", true},
                                           AggregateCase{"rank() OVER (ORDER BY x)", false},
                                           AggregateCase{"[y IN xs WHERE count(y) > 1]", false},
                                           AggregateCase{"{a: max(x)}", true}, AggregateCase{"upper(x)", false}),
                         [](const auto& info) { return case_name(info.param.expression) + "_" + std::to_string(info.index); });

// The name test does no case folding itself. A caller must pass the lower-case name that parsed
// calls carry, or a spelling such as Sum is not recognised.
TEST(CypherParseTree, AggregateNamesAreCaseSensitive) {
  EXPECT_TRUE(is_aggregate_function_name("sum"));
  EXPECT_FALSE(is_aggregate_function_name("Sum"));
  EXPECT_TRUE(is_aggregate_function_name("percentile_disc"));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
