/*
 * Checks the value that OVER gives to each row by running one table of Cypher statements against
 * four forms of the same graph: the fixture's own, a disk graph, a reopened disk graph and a
 * mapped graph. Each case carries a statement and its expected rows, and the four tests differ
 * only in the graph they hand to rows_of. Apart from the case that matches functions, the
 * statements make their input with UNWIND, so their results do not depend on what the graph holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// The label supplies the test name. Each entry of rows stands for one result row: a single column
// is written as a bare cell, several go through cells(). An empty list means that no row may come
// back.
struct WindowCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

// gtest finds this through the namespace of its argument, so it has to stay beside WindowCase. A
// failing case then shows its query instead of the struct's bytes.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.text; }

class WindowFunctions : public SharedCodeGraphTest<WindowCase> {};

// Rows are compared in order: window values never reorder the rows, so the input order is the output order.
TEST_P(WindowFunctions, GiveEachRowItsValue) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(rows_of(*graph_, c.text, true), c.rows);
}
// The same graph in disk mode, and saved and opened again: a window over matched nodes reads them there.
TEST_P(WindowFunctions, GiveEachRowItsValueOnADiskGraph) {
  EXPECT_EQ(rows_of(disk_graph(), GetParam().text, true), GetParam().rows);
}
TEST_P(WindowFunctions, GiveEachRowItsValueOnAReopenedDiskGraph) {
  EXPECT_EQ(rows_of(reopened_disk_graph(), GetParam().text, true), GetParam().rows);
}
TEST_P(WindowFunctions, GiveEachRowItsValueOnAMappedGraph) {
  EXPECT_EQ(rows_of(mapped_graph(), GetParam().text, true), GetParam().rows);
}

// (team, score) pairs in input order.
const std::string kScores =
    "UNWIND [['a', 10], ['b', 4], ['a', 7], ['a', 10], ['b', 9]] AS p WITH p[0] AS team, p[1] AS score ";

// Must stay below kScores, which it concatenates: objects in one file are built in the order of
// their definitions. For team a, with scores 10, 7, 10, the tens tie at rank 1; rank then gives
// the 7 a 3 and dense_rank a 2, while row_number splits the tie by input order into 1 and 2.
const std::vector<WindowCase> kWindows = {
    {"row number per partition by falling score",
     kScores + "RETURN team, score, row_number() OVER (PARTITION BY team ORDER BY score DESC) AS rn",
     {cells({S("a"), I(10), I(1)}), cells({S("b"), I(4), I(2)}), cells({S("a"), I(7), I(3)}), cells({S("a"), I(10), I(2)}),
      cells({S("b"), I(9), I(1)})}},
    {"rank leaves gaps after ties",
     kScores + "RETURN score, rank() OVER (PARTITION BY team ORDER BY score DESC) AS r",
     {cells({I(10), I(1)}), cells({I(4), I(2)}), cells({I(7), I(3)}), cells({I(10), I(1)}), cells({I(9), I(1)})}},
    {"dense rank does not",
     kScores + "RETURN score, dense_rank() OVER (PARTITION BY team ORDER BY score DESC) AS r",
     {cells({I(10), I(1)}), cells({I(4), I(2)}), cells({I(7), I(2)}), cells({I(10), I(1)}), cells({I(9), I(1)})}},
    {"row number over the whole input", kScores + "RETURN score, row_number() OVER (ORDER BY score) AS rn",
     {cells({I(10), I(4)}), cells({I(4), I(1)}), cells({I(7), I(2)}), cells({I(10), I(5)}), cells({I(9), I(3)})}},
    {"aggregate gives the partition total", kScores + "RETURN team, sum(score) OVER (PARTITION BY team) AS total",
     {cells({S("a"), I(27)}), cells({S("b"), I(13)}), cells({S("a"), I(27)}), cells({S("a"), I(27)}),
      cells({S("b"), I(13)})}},
    {"aggregate over everything", kScores + "RETURN count(score) OVER () AS n, max(score) OVER () AS top",
     {cells({I(5), I(10)}), cells({I(5), I(10)}), cells({I(5), I(10)}), cells({I(5), I(10)}), cells({I(5), I(10)})}},
    {"values that read alike share a partition",
     "UNWIND [1, '1', 2] AS k RETURN count(*) OVER (PARTITION BY k) AS n", {I(2), I(2), I(1)}},
    // Sorted as tied, the rows keep their order 1, 1.0, 1; each differs from the row before it.
    {"integer and float tie in order but rank apart",
     "UNWIND [1, 1.0, 1] AS v RETURN rank() OVER (ORDER BY v) AS r", {I(1), I(2), I(3)}},
    {"distinct after the window values",
     kScores + "RETURN DISTINCT team, sum(score) OVER (PARTITION BY team) AS total",
     {cells({S("a"), I(27)}), cells({S("b"), I(13)})}},
    {"graph rows",
     "MATCH (f:Function) WHERE f.lines > 4 RETURN f.name, rank() OVER (ORDER BY f.lines DESC) AS r ORDER BY r",
     {cells({S("main"), I(1)}), cells({S("helper"), I(2)}), cells({S("recur"), I(3)}), cells({S("util"), I(4)})}},
    {"no input rows", "UNWIND [] AS x RETURN row_number() OVER (ORDER BY x) AS rn", {}},
};

// gtest demands distinct names within a suite, so two labels must not come out of case_name the
// same.
INSTANTIATE_TEST_SUITE_P(Statements, WindowFunctions, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
