/*
 * Runs statements with CALL { } subqueries and compares their rows, or their failure text, with
 * literal expectations. One table of succeeding statements runs against graph_, the disk graph and
 * the mapped graph, so all three must give the same rows. A second table holds failing statements,
 * which run on graph_ alone and may carry a work budget.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct SubqueryCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
  // Goes to both rows_of and in_order, so the actual and the expected rows are treated alike. A
  // case that leaves it out is compared with true.
  bool ordered = true;
};

// GoogleTest finds this overload through the argument's namespace and prints the statement in a
// failure instead of the struct's bytes.
void PrintTo(const SubqueryCase& c, std::ostream* out) { *out << c.text; }

class CallSubqueries : public SharedCodeGraphTest<SubqueryCase> {};

TEST_P(CallSubqueries, JoinTheBodyRowsToEachRow) {
  const SubqueryCase& c = GetParam();
  EXPECT_EQ(rows_of(*graph_, c.text, c.ordered), in_order(c.rows, c.ordered));
}

TEST_P(CallSubqueries, JoinTheBodyRowsToEachRowOnADiskGraph) {
  const SubqueryCase& c = GetParam();
  EXPECT_EQ(rows_of(disk_graph(), c.text, c.ordered), in_order(c.rows, c.ordered));
}

TEST_P(CallSubqueries, JoinTheBodyRowsToEachRowOnAMappedGraph) {
  const SubqueryCase& c = GetParam();
  EXPECT_EQ(rows_of(mapped_graph(), c.text, c.ordered), in_order(c.rows, c.ordered));
}

// A count in the body yields a row even without matches, so `lonely` stays with 0, while a body
// returning plain rows yields none and drops the outer row. With range(1, x), x = 1 gives i = 1
// and x = 2 gives i = 1 and 2, three joined rows in all. A null import matches nothing as a
// pattern's start but can still be read as a value. The body `RETURN 1 / 0` would fail if it ran,
// so the empty result shows that no incoming row means no run.
const std::vector<SubqueryCase> kSubqueries = {
    {"count keeps rows without matches",
     "MATCH (f:Function) WHERE f.name IN ['main', 'lonely'] "
     "CALL (f) { MATCH (f)-[:CALLS]->(g) RETURN count(g) AS c } RETURN f.name, c ORDER BY f.name",
     {cells({S("lonely"), I(0)}), cells({S("main"), I(2)})}},
    {"plain rows drop rows without matches",
     "MATCH (f:Function) WHERE f.name IN ['main', 'lonely'] "
     "CALL (f) { MATCH (f)-[:CALLS]->(g) RETURN g.name AS callee } RETURN f.name, callee ORDER BY callee",
     {cells({S("main"), S("helper")}), cells({S("main"), S("util")})}},
    {"legacy import through a leading with",
     "MATCH (f:Function {name: 'helper'}) CALL { WITH f MATCH (f)-[:CALLS]->(g) RETURN g.name AS callee } "
     "RETURN callee",
     {S("util")}},
    {"no import runs once per row", "UNWIND [1, 2, 3] AS x CALL () { RETURN 7 AS seven } RETURN x, seven ORDER BY x",
     {cells({I(1), I(7)}), cells({I(2), I(7)}), cells({I(3), I(7)})}},
    {"star import with nothing in scope", "CALL (*) { RETURN 1 AS one } RETURN one", {I(1)}},
    {"star import reads every outer name",
     "UNWIND [2] AS a UNWIND [3] AS b CALL (*) { RETURN a * b AS product } RETURN product", {I(6)}},
    {"scoped import stays bound through with",
     "UNWIND [10, 20] AS x CALL (x) { WITH 1 AS one RETURN x + one AS y } RETURN y ORDER BY y", {I(11), I(21)}},
    {"several body rows per outer row",
     "UNWIND [1, 2] AS x CALL (x) { UNWIND range(1, x) AS i RETURN i } RETURN x, i ORDER BY x, i",
     {cells({I(1), I(1)}), cells({I(2), I(1)}), cells({I(2), I(2)})}},
    {"union inside the body",
     "MATCH (f:Function {name: 'helper'}) CALL (f) { MATCH (f)-[:CALLS]->(g) RETURN g.name AS n "
     "UNION MATCH (f)<-[:CALLS]-(g) RETURN g.name AS n } RETURN n ORDER BY n",
     {S("main"), S("util")}},
    {"legacy union arms import on their own",
     "MATCH (f:Function {name: 'helper'}) CALL { WITH f MATCH (f)-[:CALLS]->(g) RETURN g.name AS n "
     "UNION ALL WITH f RETURN f.name AS n } RETURN n ORDER BY n",
     {S("helper"), S("util")}},
    {"nested subqueries with imports",
     "MATCH (c:Class {name: 'Widget'}) CALL (c) { MATCH (c)-[:HAS_METHOD]->(m) "
     "CALL (m) { MATCH (m)<-[:CALLS]-(caller) RETURN count(caller) AS callers } "
     "RETURN m.name AS method, callers } RETURN method, callers ORDER BY method",
     {cells({S("helper"), I(1)}), cells({S("util"), I(2)})}},
    {"a null import anchors nothing",
     "MATCH (f:Function {name: 'lonely'}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "CALL (g) { MATCH (g)-[:CALLS]->(h) RETURN h.name AS h } RETURN h",
     {}},
    {"a null import used as a value reads null",
     "MATCH (f:Function {name: 'lonely'}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "CALL (g) { RETURN g IS NULL AS missing } RETURN missing",
     {"Boolean(true)"}},
    {"no incoming rows run no body", "MATCH (f:Function {name: 'nobody'}) CALL (f) { RETURN 1 / 0 AS x } RETURN x",
     {}},
    {"aggregation over the joined rows",
     "MATCH (f:Function) CALL (f) { MATCH (f)-[:CALLS]->(g) RETURN g } RETURN count(*)", {I(7)}},
};

INSTANTIATE_TEST_SUITE_P(Statements, CallSubqueries, ::testing::ValuesIn(kSubqueries),
                         [](const auto& info) { return case_name(info.param.label); });

struct SubqueryFailureCase {
  std::string label;
  std::string text;
  std::string message;
  // Copied into the options as it stands, so a case without a number runs with no budget set.
  std::optional<std::uint64_t> max_work_units = std::nullopt;
};

void PrintTo(const SubqueryFailureCase& c, std::ostream* out) { *out << c.text; }

class CallSubqueryFailures : public SharedCodeGraphTest<SubqueryFailureCase> {};

// The whole message is compared, so a change to its wording, position or caret line has to be made
// in the table too.
TEST_P(CallSubqueryFailures, FailWithTheirText) {
  const SubqueryFailureCase& c = GetParam();
  ExecuteOptions options;
  options.max_work_units = c.max_work_units;
  EXPECT_EQ(failure_message(*graph_, c.text, options), c.message);
}

// In the UNION case, column 47 is the RETURN after the closing brace, not the second arm, and the
// caret's indent follows from it; editing the statement moves both. In the budget case, four
// values of x times three body rows make 12 joined rows, one more than the 11 allowed. The final
// count(*) would return a single row, so the limit is seen to apply to the join and not to the
// result.
const std::vector<SubqueryFailureCase> kSubqueryFailures = {
    {"returned import collides", "UNWIND [1] AS x CALL (x) { RETURN x } RETURN x",
     "Cypher execution error: CALL { } subquery returns a column `x` that already exists in the outer scope; rename the subquery's RETURN "
     "alias"},
    {"import not in scope", "UNWIND [1] AS x CALL (y) { RETURN 1 AS one } RETURN one",
     "Cypher execution error: CALL { } subquery imports variable `y`, but `y` is not bound in the outer scope at the CALL"},
    {"body arms disagree", "CALL () { RETURN 1 AS a UNION RETURN 2 AS b } RETURN a",
     "Cypher syntax error at line 1, col 47: All sub queries in a UNION must have the same return column names "
     "(left side [\"a\"] != right side [\"b\"]).\n   CALL () { RETURN 1 AS a UNION RETURN 2 AS b } RETURN a\n"
     "                                                 ^"},
    {"joined rows over the budget",
     "UNWIND [1, 2, 3, 4] AS x CALL (x) { UNWIND [1, 2, 3] AS i RETURN i } RETURN count(*)",
     "Cypher execution error: Query produced 12 rows while executing CALL subquery row join, exceeding the max_work_units budget of 11. "
     "Add a LIMIT clause or raise max_work_units.",
     11},
};

INSTANTIATE_TEST_SUITE_P(Statements, CallSubqueryFailures, ::testing::ValuesIn(kSubqueryFailures),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
