/*
 * Runs RETURN and WITH clauses over small hand-made inputs and compares the resulting rows as text
 * such as "k=Int64(1)". Clauses are parsed from query text, or built directly where two columns
 * share a name, then executed by a CypherExecutor that gets a graph only in the tests whose keys
 * or values are nodes. Several grouping tests send the same rows through the streaming aggregate
 * as well, because both ways of executing must form the same groups, in the same order, with the
 * same totals.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <variant>

#include "executor_test_support.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/languages/cypher/executor/aggregation/materialized.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/operators/projection/with_clause.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

using projection::execute_return;
using projection::execute_with;

using ::testing::ElementsAre;
using testing::shown_rows;

// Returns a copy of the clause, since the parsed query that owns it ends with this function. A
// query without clauses gives an empty clause instead of reaching back() on an empty list.
ReturnClause return_of(std::string_view items) {
  CypherQuery q = testing::query_of("RETURN " + std::string(items));
  if (q.clauses.empty()) return {};
  return *q.clauses.back().as<ReturnClause>();
}

// The added RETURN completes the statement, as a query cannot end in a WITH; the clause wanted is
// therefore the first one, not the last.
WithClause with_of(std::string_view items) {
  CypherQuery q = testing::query_of("WITH " + std::string(items) + " RETURN 1");
  if (q.clauses.empty()) return {};
  return *q.clauses.front().as<WithClause>();
}

// Makes one row per value, in order, each holding it under the same name as a plain value rather
// than a node or relationship binding.
ResultSet rows_of(std::string_view name, std::vector<Value> values) {
  ResultSet rs;
  for (Value& v : values) {
    ResultRow row;
    row.bind_value(name, std::move(v));
    rs.rows.push_back(std::move(row));
  }
  return rs;
}

// A failure comes back as a single "error: ..." entry, so a test can match it the way it matches
// rows. The input is taken by value, so a test can pass one ResultSet to several runs.
std::vector<std::string> run_return(const ReturnClause& clause, ResultSet input) {
  CypherExecutor ex;
  auto out = execute_return(ex, clause, std::nullopt, std::move(input), {});
  if (!out) return {"error: " + out.error()};
  return shown_rows(*out);
}

std::vector<std::string> run_return(std::string_view items, ResultSet input) {
  return run_return(return_of(items), std::move(input));
}

// Items the parser would refuse (two columns of one name), built directly: (expression text, alias).
ReturnClause items_of(std::vector<std::pair<const char*, const char*>> items, bool distinct = false) {
  ReturnClause clause;
  clause.distinct = distinct;
  for (const auto& [text, alias] : items)
    clause.items.push_back(ReturnItem{testing::expr_of(text), std::string(alias), std::nullopt});
  return clause;
}

// Without a key there is one group whether or not rows arrive, so the count is 0 in one row. With
// key k the groups come from the rows, and no rows means no groups.
TEST(MaterializedAggregation, EveryItemAnAggregateGivesOneRowEvenWithoutInput) {
  EXPECT_THAT(run_return("count(*)", {}), ElementsAre("count(*)=Int64(0)"));
  EXPECT_TRUE(run_return("k, count(*)", {}).empty());
}

// Int64(1) and Float64(1.0) are two groups here although they are numerically equal. Nulls share a
// group, and so do NaNs whose sign differs. The seven rows split 2, 1, 2, 2, listed in the order
// in which each group's first row appears.
TEST(MaterializedAggregation, KeysGroupByValueKindWithNullsAndNaNsTogether) {
  const double nan = std::nan("");
  EXPECT_THAT(run_return("k, count(*) AS c",
                         rows_of("k", {Value::int64(1), Value::float64(1.0), Value::null(), Value::float64(nan),
                                       Value::int64(1), Value::null(), Value::float64(-nan)})),
              ElementsAre("k=Int64(1) c=Int64(2)", "k=Float64(1.0) c=Int64(1)", "k=Null c=Int64(2)",
                          "k=Float64(NaN) c=Int64(2)"));
}

// With a hint of 2, k1 and k2 open the groups and k3 is dropped, but the k1 and k2 rows after it
// must still be counted. Stopping at the first key beyond the limit would give counts of 1 instead
// of 2.
TEST(MaterializedAggregation, GroupLimitHintDropsRowsOfLaterKeysOnly) {
  const ReturnClause clause = return_of("k, count(*) AS c");
  CypherExecutor ex;
  const ResultSet input = rows_of("k", {Value::string("k1"), Value::string("k2"), Value::string("k3"),
                                        Value::string("k1"), Value::string("k2")});
  auto out = aggregation::aggregate_rows_materialized(ex, clause, 2, input);
  ASSERT_TRUE(out);
  EXPECT_THAT(shown_rows(*out), ElementsAre("k=String(\"k1\") c=Int64(2)", "k=String(\"k2\") c=Int64(2)"));
  // A hint of 0 lets no group open at all, so the result is empty but still a success.
  out = aggregation::aggregate_rows_materialized(ex, clause, 0, input);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->rows.empty());
}

// The groups 1, 2 and 3 count 1, 1 and 2 rows. Under the shared name only the counts remain, so
// the first two rows are equal and DISTINCT leaves two of the three.
TEST(MaterializedAggregation, DistinctComparesRowsUnderTheirColumnNames) {
  // Both items are named x: each row holds the count, bound last, so two groups with equal counts collapse.
  EXPECT_THAT(run_return(items_of({{"k", "x"}, {"count(*)", "x"}}, true),
                         rows_of("k", {Value::int64(1), Value::int64(2), Value::int64(3), Value::int64(3)})),
              ElementsAre("x=Int64(1) x=Int64(1)", "x=Int64(2) x=Int64(2)"));
}

// The greatest 64-bit integer plus 1 has no integer result. Each path must fail with the same
// message, neither wrapping round nor turning to a float, so that adding a key or a collect() to a
// query does not change the outcome.
TEST(MaterializedAggregation, SumOverflowIsReportedOnEveryPath) {
  const ResultSet input = rows_of("v", {Value::int64(std::numeric_limits<std::int64_t>::max()), Value::int64(1)});
  const std::string overflow = "error: Integer overflow in sum: result is outside the 64-bit integer range";
  EXPECT_THAT(run_return("sum(v)", input), ElementsAre(overflow));               // no keys: aggregate function
  EXPECT_THAT(run_return("1 AS k, sum(v)", input), ElementsAre(overflow));       // one-pass group path
  EXPECT_THAT(run_return("1 AS k, sum(v), collect(v)", input), ElementsAre(overflow));  // general group path
}

// Key 1 has one row and key 2 has two, so only key 2 passes. The condition may repeat the
// aggregate's text or use its alias, and both must find the value already computed for the group.
TEST(MaterializedAggregation, HavingSeesTheAggregateUnderItsAliasAndItsText) {
  const ResultSet input = rows_of("k", {Value::int64(1), Value::int64(2), Value::int64(2)});
  CypherQuery q = testing::query_of("RETURN k, count(*) AS c HAVING count(*) > 1");
  ASSERT_FALSE(q.clauses.empty());
  CypherExecutor ex;
  auto by_text = execute_return(ex, *q.clauses.back().as<ReturnClause>(), std::nullopt, input, {});
  ASSERT_TRUE(by_text);
  EXPECT_THAT(shown_rows(*by_text), ElementsAre("k=Int64(2) c=Int64(2)"));
  q = testing::query_of("RETURN k, count(*) AS c HAVING c > 1");
  auto by_alias = execute_return(ex, *q.clauses.back().as<ReturnClause>(), std::nullopt, input, {});
  ASSERT_TRUE(by_alias);
  EXPECT_THAT(shown_rows(*by_alias), ElementsAre("k=Int64(2) c=Int64(2)"));
}

// A fused step projects from the record its rule made of the RETURN: the items under their column names, the
// DISTINCT and the HAVING, a `*` expanded from the first row keeping both.
struct StepProjectionCase {
  // Forms the test's name, so it holds no spaces.
  const char* name;
  // What follows RETURN in the query text, with any DISTINCT before the items and HAVING after
  // them.
  const char* items;
  // One input row per value, bound as `k`.
  std::vector<Value> ks;
  std::vector<std::string> rows;
};

void PrintTo(const StepProjectionCase& c, std::ostream* out) { *out << c.name; }

class StepProjections : public ::testing::TestWithParam<StepProjectionCase> {};

// The parsed clause and the step record made from it go through the same execute_return and must
// give the same rows, so a DISTINCT or HAVING lost in making the record shows up in the second
// pass.
TEST_P(StepProjections, ProjectAsTheReturnTheyWereMadeFrom) {
  const StepProjectionCase& c = GetParam();
  const CypherQuery q = testing::query_of("RETURN " + std::string(c.items));
  ASSERT_FALSE(q.clauses.empty());
  // A reference into `q`, which must stay alive and unchanged for as long as the clause is used.
  const ReturnClause& written = *q.clauses.back().as<ReturnClause>();
  const StepProjection step = step_projection_of(written);
  CypherExecutor ex;
  for (const ProjectionParts parts : {ProjectionParts(written), ProjectionParts(step)}) {
    auto out = execute_return(ex, parts, std::nullopt, rows_of("k", c.ks), {});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(shown_rows(*out), c.rows);
  }
}

// The cases are chosen so that a lost part changes the rows. For "DISTINCT * HAVING k > 1" over 1,
// 2, 2 the answer is a single 2: without the HAVING the 1 would stay, without the DISTINCT the 2
// would appear twice. StarAndItem has no DISTINCT, so its two equal rows both stay.
INSTANTIATE_TEST_SUITE_P(
    Rows, StepProjections,
    ::testing::Values(
        StepProjectionCase{"Distinct", "DISTINCT k AS x", {Value::int64(1), Value::int64(1), Value::int64(2)},
                           {"x=Int64(1)", "x=Int64(2)"}},
        StepProjectionCase{"DistinctStar", "DISTINCT *", {Value::int64(3), Value::int64(3), Value::null()},
                           {"k=Int64(3)", "k=Null"}},
        StepProjectionCase{"StarAndItem", "*, k + 1 AS m", {Value::int64(1), Value::int64(1)},
                           {"k=Int64(1) m=Int64(2)", "k=Int64(1) m=Int64(2)"}},
        StepProjectionCase{"Having", "k, count(*) AS c HAVING c > 1",
                           {Value::int64(1), Value::int64(2), Value::int64(2)}, {"k=Int64(2) c=Int64(2)"}},
        StepProjectionCase{"DistinctStarHaving", "DISTINCT * HAVING k > 1",
                           {Value::int64(1), Value::int64(2), Value::int64(2)}, {"k=Int64(2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Booleans are not numbers for any aggregation path: the one-pass group path, the aggregate functions and the
// streaming accumulators must give the same sums and averages.
TEST(AggregationPathsAgree, BooleansAreSkippedBySumAndAverageEverywhere) {
  // Only the 2 counts, giving sum 2 and average 2 / 1 = 2.0. Counting true as 1 would give sum 4,
  // and skipping it in the sum but not in the divisor would give an average of 2 / 3.
  ResultSet input = rows_of("v", {Value::boolean(true), Value::int64(2), Value::boolean(true)});
  // The same key on each row puts them in one group, so the keyed paths see what the query without
  // keys sees.
  for (ResultRow& row : input.rows) row.bind_value("k", Value::int64(1));
  const auto expected = ElementsAre("k=Int64(1) sum(v)=Int64(2) avg(v)=Float64(2.0)");
  EXPECT_THAT(run_return("k, sum(v), avg(v)", input), expected);
  // The extra collect() moves the query off the one-pass path. Its column comes last, so the row
  // is compared by its beginning only.
  const auto general = run_return("k, sum(v), avg(v), collect(1) AS forces_general_path", input);
  ASSERT_EQ(general.size(), 1u);
  EXPECT_TRUE(general[0].starts_with("k=Int64(1) sum(v)=Int64(2) avg(v)=Float64(2.0)")) << general[0];
  const auto no_keys = run_return("sum(v), avg(v)", input);
  EXPECT_THAT(no_keys, ElementsAre("sum(v)=Int64(2) avg(v)=Float64(2.0)"));

  // The third way: the same query planned as a streaming run that pulls the same rows. The plan is
  // moved into the execution and cannot be run again.
  CypherQuery q = testing::query_of("RETURN k, sum(v), avg(v)");
  auto plan = testing::streaming_run_of(q.clauses);
  ASSERT_TRUE(plan);
  const stream::RowSource source = testing::pull_rows(input);
  CypherExecutor ex;
  auto streamed = stream::execute_streaming_aggregate(ex, std::move(*plan), source);
  ASSERT_TRUE(streamed);
  EXPECT_THAT(shown_rows(streamed->result), expected);
}

// The star lists projected values first, then nodes, then relationships, so b comes before r
// although r was bound earlier. `__hidden` is left out as an internal name, and the node `a` gives
// no column of its own because the explicit item `2 AS a` takes that name.
TEST(PlainProjection, StarExpandsProjectedNamesThenBindingsWithoutInternalNames) {
  ResultSet input;
  ResultRow row;
  row.bind_value("one", Value::int64(1));
  row.bind_value("__hidden", Value::int64(0));
  row.bind_node("a", 0);
  row.bind_edge("r", EdgeBinding{});
  row.bind_node("b", 1);
  input.rows.push_back(row);
  CypherExecutor ex;
  auto out = execute_return(ex, return_of("*, 2 AS a"), std::nullopt, input, {});
  ASSERT_TRUE(out);
  EXPECT_THAT(out->columns, ElementsAre("one", "b", "r", "a"));
  // Without rows nothing is expanded: the star keeps its own text.
  auto empty = execute_return(ex, return_of("*"), std::nullopt, ResultSet{}, {});
  ASSERT_TRUE(empty);
  EXPECT_THAT(empty->columns, ElementsAre("*"));
}

// A row keeps one value per name, so the second item overwrites the first and both columns show 2.
// For DISTINCT two nulls are equal: the third row repeats the first and is dropped.
TEST(PlainProjection, DuplicateColumnsKeepTheLastValueAndDistinctTreatsMissingAsNull) {
  EXPECT_THAT(run_return(items_of({{"1", "x"}, {"2", "x"}}), rows_of("k", {Value::int64(0)})), ElementsAre("x=Int64(2) x=Int64(2)"));
  EXPECT_THAT(run_return("DISTINCT k", rows_of("k", {Value::null(), Value::int64(1), Value::null()})),
              ElementsAre("k=Null", "k=Int64(1)"));
}

// The row with k = 1 divides without trouble, but the zero in the next one turns the whole result
// into an error; the rows already computed are not returned.
TEST(PlainProjection, AnErrorInAnyRowFailsTheClause) {
  EXPECT_THAT(run_return("10 / k AS q", rows_of("k", {Value::int64(1), Value::int64(0), Value::int64(2)})),
              ElementsAre("error: Integer division by zero"));
}

// A bare variable passes on as a node binding and not just as a value, so node("m") still answers
// with index 3. The names the WITH does not list, `n` and `other`, are gone afterwards.
TEST(WithProjection, RebindsBareVariablesUnderTheirNewNames) {
  ResultSet input;
  ResultRow row;
  row.bind_node("n", 3);
  row.bind_node("other", 4);
  input.rows.push_back(row);
  CypherExecutor ex;
  auto out = execute_with(ex, with_of("n AS m, 1 AS one"), std::nullopt, input, {});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(out->rows[0].node("m"), 3u);
  EXPECT_FALSE(out->rows[0].node("n"));
  EXPECT_FALSE(out->rows[0].node("other"));
  // A carried name keeps its binding although the WITH does not project it.
  auto carried = execute_with(ex, with_of("n AS m"), std::nullopt, input, {"other"});
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->rows[0].node("other"), 4u);
}

// The projected values are 2, 4 and 6, and `d` exists only once they are made. The condition is
// strict, so 2 goes and 4 and 6 stay.
TEST(WithProjection, WhereFiltersAfterProjection) {
  CypherQuery q = testing::query_of("WITH k * 2 AS d WHERE d > 2 RETURN d");
  CypherExecutor ex;
  auto out = execute_with(ex, *q.clauses.front().as<WithClause>(), std::nullopt,
                          rows_of("k", {Value::int64(1), Value::int64(2), Value::int64(3)}), {});
  ASSERT_TRUE(out);
  EXPECT_THAT(shown_rows(*out), ElementsAre("d=Int64(4)", "d=Int64(6)"));
}

// Nodes grouped by identity first, then merged when their key values agree; the merged group lists the rows of
// the first node before those of the second.
TEST(GraphGrouping, PropertyKeysOverNodesMergeEqualValues) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto ann = dir_graph::graph_add_node(graph, Value::int64(1), Value::string("Ann"), "Person",
                                             datatypes::PropMap::from_entries({{"city", Value::string("Oslo")}}));
  const auto bob = dir_graph::graph_add_node(graph, Value::int64(2), Value::string("Bob"), "Person",
                                             datatypes::PropMap::from_entries({{"city", Value::string("Oslo")}}));
  ResultSet input;
  // By identity the rows form ann with tags 1 and 3, and bob with tag 2. Both cities are Oslo, so
  // the groups merge by appending bob's rows to ann's: the tags read 1, 3, 2 and not the input
  // order 1, 2, 3.
  for (const auto& [node, tag] : {std::pair{ann, 1}, std::pair{bob, 2}, std::pair{ann, 3}}) {
    ResultRow row;
    row.bind_node("n", node);
    row.bind_value("tag", Value::int64(tag));
    input.rows.push_back(row);
  }
  CypherExecutor ex;
  // The executor holds a pointer to the local graph, which must be set before a property such as
  // n.city is read and must outlive the runs.
  ex.graph = &graph;
  auto out = execute_return(ex, return_of("n.city, count(*) AS c, collect(tag) AS tags"), std::nullopt, input, {});
  ASSERT_TRUE(out);
  EXPECT_THAT(shown_rows(*out),
              ElementsAre("n.city=String(\"Oslo\") c=Int64(3) tags=List([Int64(1), Int64(3), Int64(2)])"));
  // The merged row still binds `n`, to the node of the group that came first.
  EXPECT_EQ(out->rows[0].node("n"), ann);

  // The streaming run must merge the two nodes' groups as well, or it would give Oslo twice, with
  // counts 2 and 1.
  CypherQuery q = testing::query_of("RETURN n.city, count(*) AS c");
  auto plan = testing::streaming_run_of(q.clauses);
  ASSERT_TRUE(plan);
  auto streamed = stream::execute_streaming_aggregate(ex, std::move(*plan), testing::pull_rows(input));
  ASSERT_TRUE(streamed);
  EXPECT_THAT(shown_rows(streamed->result), ElementsAre("n.city=String(\"Oslo\") c=Int64(3)"));
}

// A key that is the node itself: rows binding the node and rows holding its value are one group, in order of
// the first row of either kind; a value naming the node's slot with other properties is a group of its own.
// Two nodes alike in type, title and properties stay apart.
TEST(GraphGrouping, NodeKeysMergeBindingsWithTheNodesValue) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto props = datatypes::PropMap::from_entries({{"city", Value::string("Oslo")}});
  // The two nodes are given the same id, title, type and properties, so only their place in the
  // graph tells them apart. A grouping that compared content alone would join them.
  const auto ann = dir_graph::graph_add_node(graph, Value::int64(1), Value::string("Twin"), "Person", props);
  const auto bob = dir_graph::graph_add_node(graph, Value::int64(1), Value::string("Twin"), "Person", props);
  const auto value_of = [&](NodeIndex node) { return *expression::node_value_by_index(graph, node); };
  // Starts from bob's own value and changes only the city, so it still names bob's node but no
  // longer matches what the graph holds for it. Grouping by the node named alone would wrongly add
  // it to bob.
  datatypes::NodeValue stale = value_of(bob).as_node();
  stale.properties = datatypes::PropMap::from_entries({{"city", Value::string("Rome")}});
  const Value stale_bob = Value::node(std::move(stale));
  // A row binds its node, or holds a value under the name.
  using Key = std::variant<NodeIndex, Value>;
  // An input and the groups expected from it, each with its key and row count, in the order in
  // which their first rows appear.
  struct Order {
    std::vector<Key> rows;
    std::vector<std::pair<Value, std::int64_t>> groups;
  };
  // In the first order ann is bound once and given twice as a value, which makes 3; bob is bound
  // twice, and the changed value stands alone. The second order opens bob's group with a value and
  // meets the binding later, so the merge must work from either side.
  const std::vector<Order> orders = {
      {{ann, value_of(ann), bob, stale_bob, value_of(ann), bob}, {{value_of(ann), 3}, {value_of(bob), 2}, {stale_bob, 1}}},
      {{value_of(bob), stale_bob, ann, bob, value_of(ann)}, {{value_of(bob), 2}, {stale_bob, 1}, {value_of(ann), 2}}},
  };
  CypherExecutor ex;
  ex.graph = &graph;
  for (std::size_t o = 0; o < orders.size(); ++o) {
    ResultSet input;
    for (const Key& key : orders[o].rows) {
      ResultRow row;
      if (const auto* node = std::get_if<NodeIndex>(&key)) row.bind_node("n", *node);
      else row.bind_value("n", std::get<Value>(key));
      input.rows.push_back(std::move(row));
    }
    // A group's key is shown as the full node value even when its first row held only a binding,
    // so both kinds of row share one expected text.
    std::vector<std::string> expected;
    for (const auto& [key, count] : orders[o].groups)
      expected.push_back("n=" + datatypes::value_debug(key) + " c=Int64(" + std::to_string(count) + ")");
    auto materialized = execute_return(ex, return_of("n, count(*) AS c"), std::nullopt, input, {});
    ASSERT_TRUE(materialized) << materialized.error();
    EXPECT_EQ(shown_rows(*materialized), expected) << "order " << o;
    CypherQuery q = testing::query_of("RETURN n, count(*) AS c");
    auto plan = testing::streaming_run_of(q.clauses);
    ASSERT_TRUE(plan);
    auto streamed = stream::execute_streaming_aggregate(ex, std::move(*plan), testing::pull_rows(input));
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(shown_rows(streamed->result), expected) << "order " << o;
  }
}

// The node's value lists id, title and type among its properties beside the stored age, and its
// label comes from the node type.
TEST(GraphValues, ANodeVariableBecomesItsNodeValue) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto n = dir_graph::graph_add_node(graph, Value::int64(7), Value::string("Ann"), "Person",
                                           datatypes::PropMap::from_entries({{"age", Value::int64(41)}}));
  CypherExecutor ex;
  ex.graph = &graph;
  ResultRow row;
  row.bind_node("n", n);
  auto v = expression::evaluate_expression(ex, testing::expr_of("n"), row);
  // Checks success and kind together, because as_node() below relies on both.
  ASSERT_TRUE(v && v->is(ValueKind::Node));
  EXPECT_EQ(datatypes::value_debug(Value::map(v->as_node().properties)),
            "Map(PropMap([(\"age\", Int64(41)), (\"id\", Int64(7)), (\"title\", String(\"Ann\")), (\"type\", "
            "String(\"Person\"))]))");
  EXPECT_THAT(v->as_node().labels, ElementsAre("Person"));
  EXPECT_EQ(testing::shown(expression::evaluate_expression(ex, testing::expr_of("n.age + 1"), row)), "Int64(42)");
  // The map projection takes only what it names: `.age` copies the property and `k: 1` adds an
  // entry, while id, title and type stay out.
  EXPECT_EQ(testing::shown(expression::evaluate_expression(ex, testing::expr_of("n {.age, k: 1}"), row)),
            "Map(PropMap([(\"age\", Int64(41)), (\"k\", Int64(1))]))");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
