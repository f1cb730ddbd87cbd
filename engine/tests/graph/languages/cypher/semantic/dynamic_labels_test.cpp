// Label and type parameters resolved on a private copy before planning, and the checks of pattern parameters.
#include <gtest/gtest.h>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/semantic/dynamic_labels.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

using datatypes::Value;

// Both parameterised tests read this table, but only the first compares `resolved`; the second
// uses just the statement.
struct LabelCase {
  const char* text;
  const char* resolved;  // the statement written back after resolution, or the error message
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.text; }

// Each call returns a new map, so a test can add to its copy without touching the other cases.
// `gone`, `yy`, `zz` and `w` are left out on purpose of the error cases, which expect them to be
// missing. `five` is refused as a label because it is no string, while the null `x` is accepted as
// a property value, where a parameter only has to be present.
param::QueryParams params() {
  return {{"label", Value::string("Person")}, {"a", Value::string("A")},  {"b", Value::string("B")},
          {"t", Value::string("KNOWS")},      {"l", Value::string("L")},  {"five", Value::int64(5)},
          {"x", Value::null()},               {"odd", Value::string("Has space")}};
}

// Success and failure both come back as text, so one comparison serves both kinds of case.
std::string resolve(const char* text) {
  CypherQuery q = testing::parse_ok(text);
  // Resolution rewrites the clauses in place, which is why the query above is not const.
  auto st = resolve_dynamic_labels(q.clauses, params());
  // This takes the bare message of the execution error, without the prefix that the error's full
  // message would add. It relies on the failure being of that variant, since the pointer is read
  // directly.
  if (!st) return st.error().get_if<error::variant::CypherExecution>()->message;
  // Writing the statement back normalises it, so an expected text can differ from its source
  // beyond the label: `-->` returns as `-[]->`, and a label with a space gains backquotes.
  return format_query(q);
}

class DynamicLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DynamicLabelTest, ResolvesIntoTheLabelFields) { EXPECT_EQ(resolve(GetParam().text), GetParam().resolved); }

// The planner copies the cached statement only where the finder says the rewrite would change it: the finder
// must see every place the rewrite writes, and fail as the rewrite fails where it meets no label first.
TEST_P(DynamicLabelTest, IsFoundWhereverTheRewriteChangesTheStatement) {
  // The parsed statement stays const and the rewrite works on a copy, so the finder sees the
  // statement as written and the two can be compared afterwards.
  const CypherQuery written = testing::parse_ok(GetParam().text);
  CypherQuery rewritten = written;
  const auto resolved = resolve_dynamic_labels(rewritten.clauses, params());
  const auto found = has_label_parameters(written.clauses, params());
  // The finder has three outcomes: an error, no label parameter, or a label parameter found. For
  // `{name: $zz, id: $yy}` there is no label to find, so it must fail with the same message as the
  // rewrite.
  if (!found) {
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(found.error().message(), resolved.error().message());
  } else if (!*found) {
    // With nothing found, the planner would go on with the cached statement itself, so the rewrite
    // must both succeed and change nothing. `MATCH (n {id: $x})` is such a case.
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    EXPECT_EQ(rewritten, written);
  } else {
    // A positive answer must not be idle: the rewrite either changes the statement or fails on it,
    // as it does for `n:$five`.
    EXPECT_TRUE(!resolved.has_value() || !(rewritten == written));
  }
  // The finder found a label parameter in every case whose statement the rewrite wrote differently.
  if (resolved && !(rewritten == written)) {
    EXPECT_TRUE(found && *found);
  }
}

// Written labels keep their place and resolved ones follow, so `LIKES|$t` becomes `LIKES|KNOWS`. A
// missing label parameter is reported with its use in brackets, a missing property parameter by
// name alone. With `{name: $zz, id: $yy}` the message names $yy although $zz is written first, so
// the check does not follow the written order. The index added to each test name keeps the names
// distinct, which GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cypher, DynamicLabelTest,
    ::testing::Values(
        LabelCase{"MATCH (n:$label) RETURN n", "MATCH (n:Person) RETURN n"},
        LabelCase{"MATCH (n:$a|$b) RETURN n", "MATCH (n:A|B) RETURN n"},
        LabelCase{"MATCH (n:Person:$a) RETURN n", "MATCH (n:Person:A) RETURN n"},
        LabelCase{"MATCH ()-[r:$t]->() RETURN r", "MATCH ()-[r:KNOWS]->() RETURN r"},
        LabelCase{"MATCH ()-[r:LIKES|$t]->() RETURN r", "MATCH ()-[r:LIKES|KNOWS]->() RETURN r"},
        LabelCase{"MATCH (n:$odd) RETURN n", "MATCH (n:`Has space`) RETURN n"},
        LabelCase{"MATCH (n) WHERE n:$l RETURN n", "MATCH (n) WHERE n:L RETURN n"},
        LabelCase{"MATCH (n) SET n:$l", "MATCH (n) SET n:L"},
        LabelCase{"MATCH (n) REMOVE n:$l", "MATCH (n) REMOVE n:L"},
        LabelCase{"CREATE (n:$l {k: 1})-[:$t]->(m:X:$a)", "CREATE (n:L {k: 1})-[:KNOWS]->(m:X:A)"},
        LabelCase{"MERGE (n:$l) ON CREATE SET n:$a", "MERGE (n:L) ON CREATE SET n:A"},
        LabelCase{"MATCH (n) FOREACH (x IN [1] | SET n:$l)", "MATCH (n) FOREACH (x IN [1] | SET n:L)"},
        LabelCase{"CALL () { MATCH (n:$l) RETURN n } RETURN n", "CALL () { MATCH (n:L) RETURN n } RETURN n"},
        LabelCase{"MATCH (n) RETURN n UNION MATCH (n:$a) RETURN n", "MATCH (n) RETURN n UNION MATCH (n:A) RETURN n"},
        LabelCase{"MATCH (n) RETURN EXISTS { (n)-[:$t]->(:$a) } AS e",
                  "MATCH (n) RETURN EXISTS { (n)-[:KNOWS]->(:A) } AS e"},
        LabelCase{"MATCH (n) RETURN COUNT { (n)-->(:$b) } AS c", "MATCH (n) RETURN COUNT { (n)-[]->(:B) } AS c"},
        LabelCase{"MATCH (n {id: $x}) RETURN n", "MATCH (n {id: $x}) RETURN n"},
        LabelCase{"MATCH (n:$five) RETURN n",
                  "Parameter $five is used as a label or relationship type, so it must be a string, but a Int64 "
                  "was supplied."},
        LabelCase{"MATCH (n:$gone) RETURN n", "Missing parameter: $gone (used as a label or relationship type)"},
        LabelCase{"MATCH (n) SET n:$gone", "Missing parameter: $gone (used as a label or relationship type)"},
        LabelCase{"MATCH (n {name: $zz, id: $yy}) RETURN n", "Missing parameter: $yy"},
        LabelCase{"MATCH ()-[r {w: $w}]->() RETURN r", "Missing parameter: $w"},
        // Every place an expression can hold a pattern or a label test.
        LabelCase{"MATCH (n) UNWIND [(n)-[:$t]->(m) | m] AS x RETURN x",
                  "MATCH (n) UNWIND [(n)-[:KNOWS]->(m) | m] AS x RETURN x"},
        LabelCase{"MATCH (n) RETURN n ORDER BY COUNT { (n)-->(:$a) }",
                  "MATCH (n) RETURN n ORDER BY COUNT { (n)-[]->(:A) }"},
        LabelCase{"MATCH (n) RETURN n SKIP COUNT { (:$a) } LIMIT COUNT { (:$b) }",
                  "MATCH (n) RETURN n SKIP COUNT { (:A) } LIMIT COUNT { (:B) }"},
        LabelCase{"MATCH (n) RETURN n.k AS k HAVING n:$l", "MATCH (n) RETURN n.k AS k HAVING n:L"},
        LabelCase{"MATCH (n) DELETE [(n)-[:$t]->(m) | m][0]", "MATCH (n) DELETE [(n)-[:KNOWS]->(m) | m][0]"},
        LabelCase{"MATCH (n) FOREACH (x IN [(n)-[:$t]->(m) | m] | SET x:$l)",
                  "MATCH (n) FOREACH (x IN [(n)-[:KNOWS]->(m) | m] | SET x:L)"},
        LabelCase{"LOAD CSV FROM CASE WHEN EXISTS { (:$a) } THEN 'a' ELSE 'b' END AS row RETURN row",
                  "LOAD CSV FROM CASE WHEN EXISTS { (:A) } THEN 'a' ELSE 'b' END AS row RETURN row"},
        LabelCase{"CALL orphan_node({type: CASE WHEN EXISTS { (:$a) } THEN 'A' END})",
                  "CALL orphan_node({type: CASE WHEN EXISTS { (:A) } THEN 'A' END})"},
        LabelCase{"MATCH (n) CREATE (:X {k: COUNT { (n)-[:$t]->() }})", "MATCH (n) CREATE (:X {k: COUNT { (n)-[:KNOWS]->() }})"},
        LabelCase{"MATCH (n) WITH n, [x IN [(n)-->(m:$b) | m] WHERE x:$l] AS y RETURN y",
                  "MATCH (n) WITH n, [x IN [(n)-[]->(m:B) | m] WHERE x:L] AS y RETURN y"},
        LabelCase{"MATCH (n) UNWIND [(n)-[:$gone]->(m) | m] AS x RETURN x",
                  "Missing parameter: $gone (used as a label or relationship type)"},
        LabelCase{"MATCH (n) RETURN n ORDER BY n:$five",
                  "Parameter $five is used as a label or relationship type, so it must be a string, but a Int64 "
                  "was supplied."}),
    [](const auto& info) { return testing::case_name(info.param.text) + "_" + std::to_string(info.index); });

// UNWIND and ORDER BY expressions are resolved like every other: a label check there left with its
// placeholder would test a label no node has.
TEST(DynamicLabels, UnwindAndOrderByAreResolved) {
  CypherQuery q = testing::parse_ok("MATCH (n) UNWIND [n:$gone] AS x RETURN x ORDER BY n:$gone");
  param::QueryParams with_gone = params();
  // emplace leaves an existing key as it is, so this works only while params() does not define
  // `gone`.
  with_gone.emplace("gone", Value::string("G"));
  ASSERT_TRUE(resolve_dynamic_labels(q.clauses, with_gone).has_value());
  EXPECT_EQ(format_query(q), "MATCH (n) UNWIND [n:G] AS x RETURN x ORDER BY n:G");
}

// The written-back text cannot show whether a parameter list was cleared, so this test looks into
// the pattern records themselves.
TEST(DynamicLabels, ResolutionEmptiesTheParameterLists) {
  CypherQuery q = testing::parse_ok("MATCH (n:$a)-[r:$t]->(m) RETURN n");
  ASSERT_TRUE(resolve_dynamic_labels(q.clauses, params()).has_value());
  // The elements alternate between nodes and relationships, so index 0 is the node `n` and index 1
  // is the relationship `r`.
  const auto& elements = q.clauses.front().as<MatchClause>()->patterns.front().elements;
  EXPECT_TRUE(std::get<NodePattern>(elements[0].v).label_params.empty());
  EXPECT_TRUE(std::get<EdgePattern>(elements[1].v).type_params.empty());
  // The single resolved type lands in the field that a type written out in the statement uses, so
  // later readers need no separate path for parameters.
  EXPECT_EQ(std::get<EdgePattern>(elements[1].v).connection_type, "KNOWS");
}

// Resolution refuses a parameter for being absent or for not being a string, never for its length.
// The function is called directly here, with no statement around it.
TEST(DynamicLabels, EmptyStringIsTakenAsIs) {
  EXPECT_EQ(resolve_label_parameter({{"e", Value::string("")}}, "e"), std::string());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::semantic
