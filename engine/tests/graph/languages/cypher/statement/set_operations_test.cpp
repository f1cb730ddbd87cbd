/*
 * Runs UNION, INTERSECT and EXCEPT statements from a table and compares their rows, first on the
 * in-memory code graph, then with the same table on its disk and mapped forms. A second table
 * holds statements that must fail, with the text they fail with. The last tests skip parsing and
 * hand two row sets straight to combine_set_operation, which lets them choose the row hash and the
 * shape of the left side. Those build the left side with left_rows or by hand and turn the outcome
 * back into text with shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/operators/nested/set_operation.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct SetOperationCase {
  std::string label;
  std::string text;
  // Expected rows in debug text, columns joined by " | ". The kind is part of the text, so
  // Int64(1) and Float64(1.0) never match each other.
  std::vector<std::string> rows;
  // Statements without ORDER BY are compared as sorted row lists.
  bool ordered = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type; a failing case then prints its statement.
void PrintTo(const SetOperationCase& c, std::ostream* out) { *out << c.text; }

class SetOperations : public SharedCodeGraphTest<SetOperationCase> {};

TEST_P(SetOperations, CombineBothSides) {
  const SetOperationCase& c = GetParam();
  // The same flag goes to both sides, so the actual and the expected rows are put in order by one
  // rule. No case in the table sets it, so the cases can list their rows in any order.
  EXPECT_EQ(rows_of(*graph_, c.text, c.ordered), in_order(c.rows, c.ordered));
}

TEST_P(SetOperations, CombineBothSidesOnADiskGraph) {
  const SetOperationCase& c = GetParam();
  EXPECT_EQ(rows_of(disk_graph(), c.text, c.ordered), in_order(c.rows, c.ordered));
}

TEST_P(SetOperations, CombineBothSidesOnAMappedGraph) {
  const SetOperationCase& c = GetParam();
  EXPECT_EQ(rows_of(mapped_graph(), c.text, c.ordered), in_order(c.rows, c.ordered));
}

const std::string kNaN = "Float64(NaN)";

// Chains are chosen so that grouping from the right would give other rows. In "except chain", [1,
// 2, 3] less 1 less 2 leaves 3, while 1 EXCEPT 2 taken first would leave 2 and 3. In "intersect
// then union", the left grouping gives 2 and 5, the right one just 2.
const std::vector<SetOperationCase> kSetOperations = {
    {"union drops the repeated row", "RETURN 1 AS x UNION RETURN 1 AS x", {I(1)}},
    {"union all keeps it", "RETURN 1 AS x UNION ALL RETURN 1 AS x", {I(1), I(1)}},
    {"union drops duplicates inside one side",
     "UNWIND [1, 1, 2] AS x RETURN x UNION UNWIND [2, 3, 3] AS x RETURN x", {I(1), I(2), I(3)}},
    {"union all keeps duplicates inside one side",
     "UNWIND [1, 1] AS x RETURN x UNION ALL UNWIND [1] AS x RETURN x", {I(1), I(1), I(1)}},
    {"integer and float are different rows", "RETURN 1 AS x UNION RETURN 1.0 AS x", {I(1), "Float64(1.0)"}},
    {"string and integer are different rows", "RETURN '1' AS x UNION RETURN 1 AS x", {I(1), S("1")}},
    {"negative zero is zero", "RETURN 0.0 AS x UNION RETURN -0.0 AS x", {"Float64(0.0)"}},
    {"not a number equals itself", "RETURN toFloat('NaN') AS x UNION RETURN toFloat('NaN') AS x", {kNaN}},
    {"null rows are one row", "RETURN null AS x UNION RETURN null AS x", {"Null"}},
    {"rows of two columns compared whole",
     "UNWIND [[1, 'a'], [1, 'b']] AS p RETURN p[0] AS n, p[1] AS s UNION RETURN 1 AS n, 'a' AS s",
     {I(1) + " | " + S("a"), I(1) + " | " + S("b")}},
    {"list values compared by content", "RETURN [1, [2]] AS x UNION RETURN [1, [2]] AS x", {"List([Int64(1), List([Int64(2)])])"}},
    {"graph rows on both sides",
     "MATCH (:Function {name: 'main'})-[:CALLS]->(f) RETURN f.name AS name "
     "UNION MATCH (f:Function)<-[:DEFINES]-(:File {name: 'b.py'}) RETURN f.name AS name",
     {S("helper"), S("util")}},
    // UNION and UNION ALL may not be mixed; UNION and EXCEPT show the order: (1 UNION 2) EXCEPT 1.
    {"arms combine from the left", "RETURN 1 AS x UNION RETURN 2 AS x EXCEPT RETURN 1 AS x", {I(2)}},
    {"except chain combines from the left",
     "UNWIND [1, 2, 3] AS x RETURN x EXCEPT RETURN 1 AS x EXCEPT RETURN 2 AS x", {I(3)}},
    {"intersect then union", "UNWIND [1, 2] AS x RETURN x INTERSECT RETURN 2 AS x UNION RETURN 5 AS x",
     {I(2), I(5)}},
    {"intersect keeps the common rows",
     "MATCH (f:Function) WHERE f.lines < 5 RETURN f.name AS n "
     "INTERSECT MATCH (f:Function)-[:CALLS]->() RETURN f.name AS n",
     {S("left"), S("ping"), S("pong")}},
    {"intersect returns a repeated left row once",
     "UNWIND [1, 1, 2] AS x RETURN x INTERSECT UNWIND [1, 3] AS x RETURN x", {I(1)}},
    {"intersect with an empty right side", "UNWIND [1, 2] AS x RETURN x INTERSECT UNWIND [] AS x RETURN x", {}},
    {"intersect tells kinds apart", "RETURN 1 AS x INTERSECT RETURN 1.0 AS x", {}},
    {"except drops the right rows", "UNWIND [1, 2, 3] AS x RETURN x EXCEPT UNWIND [2] AS x RETURN x", {I(1), I(3)}},
    {"except returns distinct left rows", "UNWIND [1, 1, 2, 2] AS x RETURN x EXCEPT RETURN 2 AS x", {I(1)}},
    {"except with an empty right side", "UNWIND [4, 4, 5] AS x RETURN x EXCEPT UNWIND [] AS x RETURN x",
     {I(4), I(5)}},
    {"except compares whole rows",
     "UNWIND [[1, 'a'], [1, 'b']] AS p RETURN p[0] AS n, p[1] AS s EXCEPT RETURN 1 AS n, 'b' AS s",
     {I(1) + " | " + S("a")}},
    {"except keeps nulls apart from values", "UNWIND [null, 0] AS x RETURN x EXCEPT RETURN 0 AS x", {"Null"}},
};

// The labels contain spaces, which GoogleTest does not accept in a test name, hence case_name. The
// resulting names must also differ from one another, or registration fails.
INSTANTIATE_TEST_SUITE_P(Statements, SetOperations, ::testing::ValuesIn(kSetOperations),
                         [](const auto& info) { return case_name(info.param.label); });

struct SetFailureCase {
  std::string label;
  std::string text;
  // The text after "Cypher execution error: "; the test puts that prefix in front.
  std::string message;
  // Handed to ExecuteOptions unchanged. The column cases leave it empty, the budget cases set 10
  // and are built to reach 11.
  std::optional<std::uint64_t> max_work_units = std::nullopt;
};

void PrintTo(const SetFailureCase& c, std::ostream* out) { *out << c.text; }

class SetOperationFailures : public SharedCodeGraphTest<SetFailureCase> {};

TEST_P(SetOperationFailures, FailWithTheirText) {
  const SetFailureCase& c = GetParam();
  ExecuteOptions options;
  options.max_work_units = c.max_work_units;
  // The whole message is compared, so a change in the reported count, operation name or budget
  // fails the case.
  EXPECT_EQ(failure_message(*graph_, c.text, options), "Cypher execution error: " + c.message);
}

const std::vector<SetFailureCase> kSetFailures = {
    {"union columns differ", "RETURN 1 AS x UNION RETURN 1 AS y",
     "All sub queries in a UNION must have the same return column names (left side [\"x\"] != right side [\"y\"])."},
    {"except columns differ in order", "RETURN 1 AS a, 2 AS b EXCEPT RETURN 2 AS b, 1 AS a",
     "All sub queries in a EXCEPT must have the same return column names (left side [\"a\", \"b\"] != right side "
     "[\"b\", \"a\"])."},
    {"union rows over the budget",
     "UNWIND [1, 2, 3, 4, 5, 6] AS x RETURN x UNION ALL UNWIND [1, 2, 3, 4, 5] AS x RETURN x",
     "Query produced 11 rows while executing UNION, exceeding the max_work_units budget of 10. Add a LIMIT clause "
     "or raise max_work_units.",
     10},
    {"intersect right side over the work units",
     // range() charges its five items to the same counter first.
     "WITH range(1, 5) AS r RETURN 1 AS x INTERSECT UNWIND [1, 2, 3, 4, 5, 6] AS x RETURN x",
     "Query produced 11 items while executing INTERSECT right-side hash set, exceeding the max_work_units budget "
     "of 10. Add a LIMIT clause or raise max_work_units.",
     10},
};

INSTANTIATE_TEST_SUITE_P(Statements, SetOperationFailures, ::testing::ValuesIn(kSetFailures),
                         [](const auto& info) { return case_name(info.param.label); });

// Every row key filed under one hash: only the comparison of the rows themselves can tell them apart.
std::size_t one_bucket(const executor::aggregation::GroupKey&) noexcept { return 7; }

// Each inner list needs at least two values, for columns a and b; they are read by index without a
// check.
executor::ResultSet left_rows(const std::vector<std::vector<Value>>& rows) {
  executor::ResultSet out;
  out.columns = {"a", "b"};
  for (const auto& values : rows) {
    executor::ResultRow row;
    row.bind_value("a", values[0]);
    row.bind_value("b", values[1]);
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Keeps the order of the rows, so comparisons made through it also pin the order in which the
// sides are combined.
std::vector<std::string> shown(const executor::ResultSet& set) {
  std::vector<std::string> out;
  for (const auto& row : set.rows) {
    std::string line;
    for (const std::string& c : set.columns) {
      if (!line.empty()) line += " | ";
      const Value* v = row.value(c);
      // A column with no binding in the row reads "<absent>", which keeps it apart from a column
      // bound to null.
      line += v ? datatypes::value_debug(*v) : "<absent>";
    }
    out.push_back(std::move(line));
  }
  return out;
}

struct CollisionCase {
  std::string label;
  SetOperationKind kind;
  bool all;
  std::vector<std::string> rows;
};
void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.label; }

// Feeds the three operations rows that share a hash, so a lookup that trusted the hash alone would
// merge different rows and fail here.
class RowsOfEqualHash : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(RowsOfEqualHash, StayDifferentRows) {
  const CollisionCase& c = GetParam();
  executor::CypherExecutor ex;
  CypherResult right;
  right.columns = {"a", "b"};
  // The right side has one row the left lacks, (1, y), and one it shares, (2, x). The first
  // differs from the left's (1, x) in column b alone, so comparing just the first column would be
  // caught.
  right.rows = {{Value::int64(1), Value::string("y")}, {Value::int64(2), Value::string("x")}};
  // The row (1, x) comes twice, so a real duplicate must still be dropped while the colliding rows
  // are kept apart.
  auto left = left_rows({{Value::int64(1), Value::string("x")}, {Value::int64(2), Value::string("x")},
                         {Value::int64(1), Value::string("x")}});
  // The hash function is the last argument; one_bucket puts the rows of both sides together.
  auto combined = combine_set_operation(ex, c.kind, c.all, std::move(left), std::move(right), one_bucket);
  ASSERT_TRUE(combined.has_value()) << combined.error();
  EXPECT_EQ(shown(*combined), c.rows);
}

const std::string kOneX = I(1) + " | " + S("x");
const std::string kTwoX = I(2) + " | " + S("x");
const std::string kOneY = I(1) + " | " + S("y");

// Traced from left (1, x), (2, x), (1, x) and right (1, y), (2, x): union keeps the left's two
// distinct rows and then adds (1, y), intersect keeps (2, x), except keeps (1, x) once. The labels
// serve as test names unconverted, so they must be plain identifiers.
INSTANTIATE_TEST_SUITE_P(SetOperations, RowsOfEqualHash,
                         ::testing::Values(CollisionCase{"union", SetOperationKind::Union, false, {kOneX, kTwoX, kOneY}},
                                           CollisionCase{"intersect", SetOperationKind::Intersect, false, {kTwoX}},
                                           CollisionCase{"except", SetOperationKind::Except, false, {kOneX}}),
                         [](const auto& info) { return info.param.label; });

TEST(SetOperationCombine, ALeftSideWithoutColumnsTakesTheRightColumns) {
  executor::CypherExecutor ex;
  CypherResult right;
  right.columns = {"a", "b"};
  right.rows = {{Value::int64(3), Value::string("z")}};
  executor::ResultSet left;
  // One row with nothing bound and no column list, so the left side has a row but no names to
  // compare with the right's.
  left.rows.emplace_back();
  // UNION ALL, so the empty left row is not compared with the others. Without a hash argument the
  // default applies.
  auto combined = combine_set_operation(ex, SetOperationKind::Union, true, std::move(left), std::move(right));
  ASSERT_TRUE(combined.has_value()) << combined.error();
  EXPECT_EQ(combined->columns, (std::vector<std::string>{"a", "b"}));
  // The left row survives the union and comes first, with both of the adopted columns unbound.
  EXPECT_EQ(shown(*combined), (std::vector<std::string>{"<absent> | <absent>", I(3) + " | " + S("z")}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
