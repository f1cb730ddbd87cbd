#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// A statement's shape decides which aggregation path runs it: the materialised groups after UNWIND, the
// streaming operator after a MATCH, the grouped and the DISTINCT forms, the fused node-scan. They must agree
// on which values count. Booleans are no numbers: sum and avg skip them, count counts them as present values.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct PathCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.text; }

class AggregationPath : public SharedCodeGraphTest<PathCase> {};

TEST_P(AggregationPath, SkipsBooleansInSumsAndAveragesAndCountsThem) {
  const PathCase& c = GetParam();
  const auto result = execute_read(*graph_, c.text, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

TEST_P(AggregationPath, GiveTheSameRowsOnADiskGraph) {
  const PathCase& c = GetParam();
  const auto result = execute_read(disk_graph(), c.text, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

TEST_P(AggregationPath, GiveTheSameRowsOnAMappedGraph) {
  const PathCase& c = GetParam();
  const auto result = execute_read(mapped_graph(), c.text, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

// [true, 2, false, 3, null]: the numbers 2 and 3 sum to 5 and average 2.5; four values are present.
const std::string kMixed = "[true, 2, false, 3, null]";
const std::string kWanted = "Int64(5) | Float64(2.5) | Int64(4)";

const std::vector<PathCase> kPaths = {
    {"materialised", "UNWIND " + kMixed + " AS x RETURN sum(x), avg(x), count(x)", {kWanted}},
    {"after with", "UNWIND " + kMixed + " AS x WITH x RETURN sum(x), avg(x), count(x)", {kWanted}},
    {"grouped", "UNWIND " + kMixed + " AS x RETURN 'k' AS k, sum(x), avg(x), count(x)", {S("k") + " | " + kWanted}},
    {"distinct", "UNWIND [true, 2, 2, false, true, 3] AS x RETURN sum(DISTINCT x), avg(DISTINCT x), count(DISTINCT x)",
     {kWanted}},
    {"streamed after match",
     "MATCH (f:Function) WHERE f.name = 'main' UNWIND " + kMixed + " AS x RETURN sum(x), avg(x), count(x)", {kWanted}},
    {"streamed grouped on a node",
     "MATCH (f:Function) WHERE f.name = 'main' UNWIND " + kMixed + " AS x RETURN f.name, sum(x), avg(x), count(x)",
     {S("main") + " | " + kWanted}},
    {"only booleans", "UNWIND [true, false] AS x RETURN sum(x), avg(x), count(x)", {"Int64(0) | Null | Int64(2)"}},
    {"node scan over a boolean expression",
     "MATCH (f:Function) RETURN sum(f.lines > 5), avg(f.lines > 5), count(f.lines > 5)",
     {"Int64(0) | Null | Int64(9)"}},
    {"node scan grouped", "MATCH (f:Function) RETURN f.lines = 3 AS three, sum(f.lines = 3) AS s, count(*) AS c ORDER BY three",
     {"Boolean(false) | Int64(0) | Int64(7)", "Boolean(true) | Int64(0) | Int64(2)"}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, AggregationPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return case_name(info.param.label); });

// An aggregate folds its group wherever the projection's item holds it: under a null test, a boolean operator,
// a CASE's operand, condition or compared value. Each case aggregates [1, 2, 3].
class AggregateInANestedForm : public SharedCodeGraphTest<PathCase> {};

TEST_P(AggregateInANestedForm, FoldsTheGroup) {
  const PathCase& c = GetParam();
  const auto result = execute_read(*graph_, "UNWIND [1, 2, 3] AS x " + c.text, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(shown_rows(*result), c.rows);
}

const std::vector<PathCase> kNestedAggregates = {
    {"is null", "RETURN count(x) IS NULL AS a", {"Boolean(false)"}},
    {"and", "RETURN count(x) > 1 AND sum(x) = 6 AS a", {"Boolean(true)"}},
    {"not", "RETURN NOT count(x) > 5 AS a", {"Boolean(true)"}},
    {"case condition", "RETURN CASE WHEN count(x) > 1 THEN 'many' ELSE 'few' END AS a", {S("many")}},
    {"case operand", "RETURN CASE count(x) WHEN 3 THEN 'three' ELSE 'other' END AS a", {S("three")}},
    {"case compared value", "RETURN CASE 3 WHEN count(x) THEN 'yes' ELSE 'no' END AS a", {S("yes")}},
    {"grouped case condition", "RETURN x % 2 AS k, CASE WHEN sum(x) > 3 THEN 'big' END AS a ORDER BY k",
     {"Int64(0) | Null", "Int64(1) | " + S("big")}},
    {"with is not null", "WITH count(x) IS NOT NULL AS a RETURN a", {"Boolean(true)"}},
};

INSTANTIATE_TEST_SUITE_P(Forms, AggregateInANestedForm, ::testing::ValuesIn(kNestedAggregates),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
