/*
 * Checks that a result's column names and its values stay paired when two items differ only in
 * their brackets. Each case runs one statement on the in-memory code graph and compares columns
 * and shown rows separately, since a mix-up can leave one of them right. Most cases need no stored
 * data and produce their rows from literals or UNWIND.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct NamedColumnsCase {
  std::string label;
  std::string text;
  std::vector<std::string> columns;
  // One string per row, cells joined by " | ", in the order the statement returns them.
  std::vector<std::string> rows;
};

void PrintTo(const NamedColumnsCase& c, std::ostream* out) { *out << c.text; }

class ColumnNames : public SharedCodeGraphTest<NamedColumnsCase> {};

// Unaliased items are named by their text as written, and items whose texts differ only in brackets are
// different columns with their own values, whichever road (plain projection, grouping, aggregation, WITH)
// computes them.
TEST_P(ColumnNames, AreTheWrittenTextAndKeepEachItsValue) {
  const NamedColumnsCase& c = GetParam();
  const auto result = execute_read(*graph_, c.text, {});
  // Stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->columns, c.columns);
  // Rows are compared unsorted, so a case that returns several needs an ORDER BY.
  EXPECT_EQ(shown_rows(*result), c.rows);
}

// Paired expressions are chosen to give different values, so reading one in place of the other
// shows. In the HAVING case x is 1 and 2: the first sum is 4 + 6 = 10 and the second 3 + 4 = 7,
// and a filter that read the first would drop the row. In the graph case util has 5 lines, giving
// 12 and 7.
const std::vector<NamedColumnsCase> kNamedColumns = {
    {"precedence against brackets", "RETURN 1+2*3, (1+2)*3", {"1+2*3", "(1+2)*3"}, {"Int64(7) | Int64(9)"}},
    {"brackets against precedence", "RETURN 2*(3+4), 2*3+4", {"2*(3+4)", "2*3+4"}, {"Int64(14) | Int64(10)"}},
    {"comprehension bodies",
     "RETURN [x IN [1,2] | (x+1)*2], [x IN [1,2] | x+1*2]",
     {"[x IN [1,2] | (x+1)*2]", "[x IN [1,2] | x+1*2]"},
     {"List([Int64(4), Int64(6)]) | List([Int64(3), Int64(4)])"}},
    {"negated factor keeps its brackets", "UNWIND [5] AS x RETURN (x - 2) * -1", {"(x - 2) * -1"}, {"Int64(-3)"}},
    {"grouping keys",
     "UNWIND [1, 2] AS x RETURN (x+1)*2, x+1*2, count(*) ORDER BY x+1*2",
     {"(x+1)*2", "x+1*2", "count(*)"},
     {"Int64(4) | Int64(3) | Int64(1)", "Int64(6) | Int64(4) | Int64(1)"}},
    {"aggregates",
     "UNWIND [1, 2] AS x RETURN sum((x+1)*2), sum(x+1*2)",
     {"sum((x+1)*2)", "sum(x+1*2)"},
     {"Int64(10) | Int64(7)"}},
    // Ordered by the second aggregate, group 1 (sums 20 and 15) comes before group 0 (22 and 12); ordered by
    // the first it would come after.
    {"order by an aggregate read back by its expression",
     "UNWIND [10, 1, 1, 1, 1, 1] AS x RETURN x % 2 AS k, sum(x+1*2), sum((x+1)*2) ORDER BY sum((x+1)*2) DESC",
     {"k", "sum(x+1*2)", "sum((x+1)*2)"},
     {"Int64(0) | Int64(12) | Int64(22)", "Int64(1) | Int64(15) | Int64(20)"}},
    {"having reads its own aggregate",
     "UNWIND [1, 2] AS x RETURN sum((x+1)*2), sum(x+1*2) HAVING sum(x+1*2) = 7",
     {"sum((x+1)*2)", "sum(x+1*2)"},
     {"Int64(10) | Int64(7)"}},
    {"with items carried to the next clause",
     "WITH 1+2*3 AS a, (1+2)*3 AS b UNWIND [0] AS z RETURN a, b",
     {"a", "b"},
     {"Int64(7) | Int64(9)"}},
    {"blanks and comments trimmed", "RETURN   1 + ( 2 )  // note\n", {"1 + ( 2 )"}, {"Int64(3)"}},
    {"string literal as written", "RETURN 'a' + 'b'", {"'a' + 'b'"}, {"String(\"ab\")"}},
    {"graph road", "MATCH (f:Function {name: 'util'}) RETURN (f.lines+1)*2, f.lines+1*2", {"(f.lines+1)*2", "f.lines+1*2"},
     {"Int64(12) | Int64(7)"}},
};
INSTANTIATE_TEST_SUITE_P(Statements, ColumnNames, ::testing::ValuesIn(kNamedColumns),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
