/*
 * Tests grouping and aggregation by comparing independent ways of computing the same rows. Random
 * inputs go through the materialising RETURN and the streaming aggregate, and both must print the
 * same lines as a plain recount that uses neither. Further tests compare a streamed ORDER BY with
 * LIMIT against a full sort, list the clause shapes the streaming plan declines, and cover empty
 * and failing inputs. Rows are compared as debug text, so the kind of a value counts as well as
 * its number, and so does the order of rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value_test_support.hpp"
#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/operators/projection/with_clause.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

using projection::execute_return;
using projection::execute_with;

using datatypes::testing::kNaN;

// Draws from few values so that keys repeat often within a round. The low part of r picks the kind
// and the bits above the eighth pick the value, so one draw serves both.
Value random_key(std::mt19937_64& rng) {
  const std::uint64_t r = rng();
  switch (r % 6) {
    case 0: return Value::null();
    case 1: return Value::float64(static_cast<double>((r >> 8) % 3));  // equal in value to case 2, another key
    case 2: return Value::int64(static_cast<std::int64_t>((r >> 8) % 3));
    // NaN of either sign: the recount groups them by Value::eq, and both operators have to agree
    // with it.
    case 3: return Value::float64((r >> 8) % 2 ? kNaN : -kNaN);
    default: return Value::string(std::string(1, static_cast<char>('a' + (r >> 8) % 4)));
  }
}

// Mixes nulls, non-numbers, halves and small integers from -4 to 4. Halves are exact in binary, so
// float sums come out the same in whatever order they are added, and comparing them as text is
// sound.
Value random_argument(std::mt19937_64& rng) {
  const std::uint64_t r = rng();
  switch (r % 7) {
    case 0: return Value::null();
    case 1: return Value::string("s");
    case 2: return Value::boolean(true);
    case 3: return Value::float64(static_cast<double>((r >> 8) % 5) / 2.0);
    default: return Value::int64(static_cast<std::int64_t>((r >> 8) % 9) - 4);
  }
}

// The oracle: groups found by a linear scan with value equality, aggregates computed plainly per group.
struct OracleGroup {
  // The first key met for the group; later equal keys only add their arguments.
  Value key;
  std::vector<Value> args;
};

// Computes the seven columns for one group and prints them in the format of shown_rows, so the
// column names and their order must match the RETURN text of the test. For arguments 3, 0.5 and
// null it gives count 2, sum Float64(3.5) and avg 1.75. For "s" and true it gives count 2, sum
// Int64(0) and avg Null, as neither is a number.
std::string oracle_line(const OracleGroup& g) {
  std::int64_t count = 0, int_sum = 0;
  double float_sum = 0;
  bool all_int = true;
  std::uint64_t numbers = 0;
  const Value* min = nullptr;
  const Value* max = nullptr;
  std::vector<Value> distinct;
  for (const Value& v : g.args) {
    // Nulls are left out before anything is counted, so a group of nulls alone has count 0 and a
    // Null minimum and maximum.
    if (v.is_null()) continue;
    ++count;
    if (std::none_of(distinct.begin(), distinct.end(), [&](const Value& d) { return d.eq(v); })) distinct.push_back(v);
    // The strict comparison keeps the first of several values that order as equal. The pointers
    // refer into g.args, which stays unchanged while they are in use.
    if (min == nullptr || datatypes::cypher_order_cmp(v, *min) < 0) min = &v;
    if (max == nullptr || datatypes::cypher_order_cmp(v, *max) > 0) max = &v;
    if (v.is(ValueKind::Int64)) {
      int_sum += v.as_int64();
      float_sum += static_cast<double>(v.as_int64());
      ++numbers;
    } else if (v.is(ValueKind::Float64)) {
      // A single float turns the whole sum into Float64, even if its value is integral.
      all_int = false;
      float_sum += v.as_float64();
      ++numbers;
    }
  }
  const Value sum = numbers == 0 ? Value::int64(0) : (all_int ? Value::int64(int_sum) : Value::float64(float_sum));
  const Value avg = numbers == 0 ? Value::null() : Value::float64(float_sum / static_cast<double>(numbers));
  return "k=" + datatypes::value_debug(g.key) + " c=" + datatypes::value_debug(Value::int64(count)) +
         " d=" + datatypes::value_debug(Value::int64(static_cast<std::int64_t>(distinct.size()))) +
         " s=" + datatypes::value_debug(sum) + " a=" + datatypes::value_debug(avg) +
         " lo=" + datatypes::value_debug(min ? *min : Value::null()) +
         " hi=" + datatypes::value_debug(max ? *max : Value::null());
}

struct GroupingSeed {
  std::uint64_t seed;
};
void PrintTo(const GroupingSeed& c, std::ostream* os) { *os << c.seed; }

class GroupingMatchesOracle : public ::testing::TestWithParam<GroupingSeed> {};

TEST_P(GroupingMatchesOracle, MaterializedAndStreamingAgreeWithAPlainRecount) {
  const CypherQuery q = testing::query_of(
      "RETURN k, count(v) AS c, count(DISTINCT v) AS d, sum(v) AS s, avg(v) AS a, min(v) AS lo, max(v) AS hi");
  ASSERT_FALSE(q.clauses.empty());
  const ReturnClause& clause = *q.clauses.front().as<ReturnClause>();
  std::mt19937_64 rng(GetParam().seed);
  for (int round = 0; round < 25; ++round) {
    ResultSet input;
    std::vector<OracleGroup> oracle;
    // Zero rows are possible; with k as a key the expected result is then no rows at all.
    const std::size_t rows = rng() % 200;
    for (std::size_t r = 0; r < rows; ++r) {
      ResultRow row;
      Value key = random_key(rng);
      Value arg = random_argument(rng);
      auto it = std::find_if(oracle.begin(), oracle.end(), [&](const OracleGroup& g) { return g.key.eq(key); });
      // New groups go to the end, so the oracle lists them in order of first appearance, and the
      // comparison holds both operators to that order.
      if (it == oracle.end()) it = oracle.insert(oracle.end(), OracleGroup{key, {}});
      it->args.push_back(arg);
      // The oracle has taken its copies by now, so key and arg can be moved into the row.
      row.bind_value("k", std::move(key));
      row.bind_value("v", std::move(arg));
      input.rows.push_back(std::move(row));
    }
    std::vector<std::string> expected;
    for (const OracleGroup& g : oracle) expected.push_back(oracle_line(g));

    CypherExecutor ex;
    auto materialized = execute_return(ex, clause, std::nullopt, input, {});
    ASSERT_TRUE(materialized) << materialized.error();
    EXPECT_EQ(testing::shown_rows(*materialized), expected) << "round " << round;

    // The plan is moved into the run below, so each round builds a fresh one.
    auto plan = testing::streaming_run_of(q.clauses);
    ASSERT_TRUE(plan);
    // pull_rows keeps a reference to input, which must outlive the run.
    auto streamed = stream::execute_streaming_aggregate(ex, std::move(*plan), testing::pull_rows(input));
    ASSERT_TRUE(streamed) << streamed.error();
    EXPECT_EQ(testing::shown_rows(streamed->result), expected) << "round " << round;
  }
}

// Fixed seeds, with values taken by modulo from the raw generator instead of library
// distributions, make a failing round repeatable.
INSTANTIATE_TEST_SUITE_P(Seeds, GroupingMatchesOracle,
                         ::testing::Values(GroupingSeed{7}, GroupingSeed{8}, GroupingSeed{1234}, GroupingSeed{65537}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

// A streaming ORDER BY ... LIMIT over the groups returns the same rows as sorting all groups and cutting.
TEST(StreamingTopK, EqualsAFullSortOfTheGroupsThenTheLimit) {
  std::mt19937_64 rng(5);
  ResultSet input;
  for (int r = 0; r < 500; ++r) {
    ResultRow row;
    row.bind_value("k", Value::int64(static_cast<std::int64_t>(rng() % 60)));
    row.bind_value("v", Value::int64(static_cast<std::int64_t>(rng() % 10)));
    input.rows.push_back(std::move(row));
  }
  CypherExecutor ex;
  // Sums of small numbers over at most 60 keys can tie; k as second sort key leaves just one
  // correct order, so the two results can be compared row by row.
  const CypherQuery all = testing::query_of("RETURN k, sum(v) AS s ORDER BY s DESC, k LIMIT 7");
  auto plan = testing::streaming_run_of(all.clauses);
  ASSERT_TRUE(plan);
  // Shows that the plan took over the ordering; otherwise the test would not exercise the
  // streaming sort.
  ASSERT_TRUE(plan->order_items);
  auto streamed = stream::execute_streaming_aggregate(ex, std::move(*plan), testing::pull_rows(input));
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->clauses_done, 2u);

  auto grouped = execute_return(ex, *all.clauses.front().as<ReturnClause>(), std::nullopt, input, {});
  ASSERT_TRUE(grouped);
  std::stable_sort(grouped->rows.begin(), grouped->rows.end(), [](const ResultRow& a, const ResultRow& b) {
    const auto sa = a.value("s")->as_int64(), sb = b.value("s")->as_int64();
    if (sa != sb) return sa > sb;
    return a.value("k")->as_int64() < b.value("k")->as_int64();
  });
  grouped->rows.resize(7);
  EXPECT_EQ(testing::shown_rows(streamed->result), testing::shown_rows(*grouped));
}

TEST(StreamingPlan, RefusesShapesTheOperatorDoesNotCompute) {
  // In turn: an aggregate the operator does not handle, arithmetic around an aggregate, a function
  // call as key, HAVING, and no aggregate at all.
  for (const char* text : {"RETURN collect(x)", "RETURN count(x) + 1", "RETURN toUpper(n.name), count(*)",
                           "RETURN x, count(*) HAVING count(*) > 1", "RETURN x"}) {
    const CypherQuery q = testing::query_of(text);
    EXPECT_FALSE(testing::streaming_run_of(q.clauses)) << text;
  }
  // A property as key is accepted, and WITH can lead the plan as RETURN does.
  const CypherQuery ok = testing::query_of("WITH n.kind AS k, count(*) AS c RETURN k");
  EXPECT_TRUE(testing::streaming_run_of(ok.clauses));
}

// Without a grouping key, no input still gives one row: count and sum are Int64(0), avg and min
// are Null.
TEST(StreamingAggregation, EmptyInputWithoutKeysGivesTheEmptyAggregates) {
  const CypherQuery q = testing::query_of("RETURN count(*) AS c, sum(v) AS s, avg(v) AS a, min(v) AS m");
  auto plan = testing::streaming_run_of(q.clauses);
  ASSERT_TRUE(plan);
  CypherExecutor ex;
  auto out = stream::execute_streaming_aggregate(ex, std::move(*plan),
                                                 []() -> Outcome<const ResultRow*> { return static_cast<const ResultRow*>(nullptr); });
  ASSERT_TRUE(out);
  EXPECT_THAT(testing::shown_rows(out->result), ::testing::ElementsAre("c=Int64(0) s=Int64(0) a=Null m=Null"));
}

TEST(StreamingAggregation, TheInputsFailureEndsTheRun) {
  const CypherQuery q = testing::query_of("RETURN count(*) AS c");
  auto plan = testing::streaming_run_of(q.clauses);
  ASSERT_TRUE(plan);
  CypherExecutor ex;
  // The source fails on its first pull; its message must come through unchanged instead of a count
  // of 0, which would pass a broken scan off as an empty one.
  auto out = stream::execute_streaming_aggregate(
      ex, std::move(*plan), []() -> Outcome<const ResultRow*> { return fail("scan failed"); });
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "scan failed");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
