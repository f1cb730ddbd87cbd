#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// An ORDER BY after an aggregating RETURN sorts the groups: a key written on a grouping variable (m.name after
// RETURN m.name, count(*)) reads that group's value, whether or not a column carries it, and an aggregate key reads
// the group's aggregate. Every road that groups the rows (the streaming aggregate after a MATCH, the materialised
// groups after a WITH or a CALL { } body, the fused forms) must give the same rows in the same order as the
// clause-by-clause run. Over the code graph: Widget has the methods helper (12 lines, calls util) and util
// (5 lines, calls nothing); Gadget has ping (3 lines, calls pong).
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct OrderCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.text; }

const std::string kClassMethods = "MATCH (c:Class)-[:HAS_METHOD]->(m) ";
const std::string kClassMethodCalls = "MATCH (c:Class)-[:HAS_METHOD]->(m) OPTIONAL MATCH (m)-[:CALLS]->(x) ";
const std::string kClassBodyCalls =
    "MATCH (c:Class) CALL { WITH c MATCH (c)-[:HAS_METHOD]->(m) OPTIONAL MATCH (m)-[:CALLS]->(x) RETURN m, x } ";

const std::string kHelperRow = cells({S("Widget"), S("helper"), S("util"), I(1)});
const std::string kUtilRow = cells({S("Widget"), S("util"), kNull, I(1)});
const std::string kPingRow = cells({S("Gadget"), S("ping"), S("pong"), I(1)});

const std::vector<OrderCase> kOrderAfterGroupingCases = {
    {"body where grouped", kClassBodyCalls + "WITH c, m, x WHERE m.lines > 2 RETURN c.name, m.name, x.name, count(*) AS n "
     "ORDER BY m.name", {kHelperRow, kPingRow, kUtilRow}},
    {"body grouped", kClassBodyCalls + "RETURN c.name, m.name, x.name, count(*) AS n ORDER BY m.name",
     {kHelperRow, kPingRow, kUtilRow}},
    {"body grouped descending", kClassBodyCalls + "RETURN c.name, m.name, x.name, count(*) AS n ORDER BY m.name DESC",
     {kUtilRow, kPingRow, kHelperRow}},
    {"body grouped skip limit", kClassBodyCalls + "RETURN c.name, m.name, x.name, count(*) AS n ORDER BY m.name SKIP 1 "
     "LIMIT 1", {kPingRow}},
    {"optional grouped", kClassMethodCalls + "RETURN c.name, m.name, x.name, count(*) AS n ORDER BY m.name",
     {kHelperRow, kPingRow, kUtilRow}},
    {"with where grouped", kClassMethodCalls + "WITH c, m, x WHERE m.lines > 2 RETURN c.name, m.name, x.name, count(*) AS n "
     "ORDER BY m.name DESC", {kUtilRow, kPingRow, kHelperRow}},
    {"match grouped", kClassMethods + "RETURN m.name, count(*) AS n ORDER BY m.name",
     {cells({S("helper"), I(1)}), cells({S("ping"), I(1)}), cells({S("util"), I(1)})}},
    {"match grouped limit", kClassMethods + "RETURN m.name, count(*) AS n ORDER BY m.name DESC LIMIT 2",
     {cells({S("util"), I(1)}), cells({S("ping"), I(1)})}},
    // The key is a property of a grouping variable that no column carries.
    {"unreturned property", kClassMethods + "RETURN m.name, count(*) AS n ORDER BY m.lines",
     {cells({S("ping"), I(1)}), cells({S("util"), I(1)}), cells({S("helper"), I(1)})}},
    {"body unreturned property", kClassBodyCalls + "RETURN m.name, count(*) AS n ORDER BY m.lines DESC",
     {cells({S("helper"), I(1)}), cells({S("util"), I(1)}), cells({S("ping"), I(1)})}},
    {"aliased column by expression", kClassMethods + "RETURN m.name AS name, count(*) AS n ORDER BY m.name DESC",
     {cells({S("util"), I(1)}), cells({S("ping"), I(1)}), cells({S("helper"), I(1)})}},
    {"aliased column by alias", kClassBodyCalls + "RETURN m.name AS name, count(*) AS n ORDER BY name",
     {cells({S("helper"), I(1)}), cells({S("ping"), I(1)}), cells({S("util"), I(1)})}},
    {"class by count", kClassMethods + "RETURN c.name, count(*) ORDER BY count(*) DESC",
     {cells({S("Widget"), I(2)}), cells({S("Gadget"), I(1)})}},
    {"body class by count", kClassBodyCalls + "RETURN c.name, count(*) ORDER BY count(*)",
     {cells({S("Gadget"), I(1)}), cells({S("Widget"), I(2)})}},
    {"body class by count alias", kClassBodyCalls + "RETURN c.name, count(x) AS n ORDER BY n DESC, c.name",
     {cells({S("Gadget"), I(1)}), cells({S("Widget"), I(1)})}},
    // Grouping variables held as values rather than graph bindings: from an UNWIND, before and after a MATCH.
    {"unwound map", "UNWIND [{k: 'b', o: 2}, {k: 'a', o: 3}, {k: 'c', o: 1}] AS r RETURN r.k, count(*) AS n "
     "ORDER BY r.o", {cells({S("c"), I(1)}), cells({S("b"), I(1)}), cells({S("a"), I(1)})}},
    {"unwound map after match", "MATCH (f:Function) WHERE f.name = 'main' UNWIND [{k: 'b', o: 2}, {k: 'a', o: 3}, "
     "{k: 'c', o: 1}] AS r RETURN r.k, count(*) AS n ORDER BY r.o DESC",
     {cells({S("a"), I(1)}), cells({S("b"), I(1)}), cells({S("c"), I(1)})}},
    {"unwound map before match", "UNWIND [{k: 'b', o: 2}, {k: 'a', o: 3}, {k: 'c', o: 1}] AS r MATCH (f:Function) "
     "WHERE f.name = 'main' RETURN r.k, count(*) AS n ORDER BY r.o",
     {cells({S("c"), I(1)}), cells({S("b"), I(1)}), cells({S("a"), I(1)})}},
    {"unwound map before match limit", "UNWIND [{k: 'b', o: 2}, {k: 'a', o: 3}, {k: 'c', o: 1}] AS r "
     "MATCH (c:Class)-[:HAS_METHOD]->(m) RETURN r.k, count(*) AS n ORDER BY r.o DESC LIMIT 2",
     {cells({S("a"), I(3)}), cells({S("b"), I(3)})}},
    {"yielded node", "CALL connected_components() YIELD node, component WITH node, component "
     "WHERE node:Class RETURN node.name, count(*) AS n ORDER BY node.name DESC",
     {cells({S("Widget"), I(1)}), cells({S("Gadget"), I(1)})}},
    {"streamed yield", "CALL connected_components() YIELD node RETURN node.name, count(*) AS n "
     "ORDER BY node.lines, node.name LIMIT 3",
     {cells({S("lonely"), I(1)}), cells({S("left"), I(1)}), cells({S("right"), I(1)})}},
    {"body then optional", "MATCH (c:Class) CALL { WITH c MATCH (c)-[:HAS_METHOD]->(m) RETURN m } "
     "OPTIONAL MATCH (m)-[:CALLS]->(x) RETURN m.name, count(x) AS n ORDER BY m.lines",
     {cells({S("ping"), I(1)}), cells({S("util"), I(0)}), cells({S("helper"), I(1)})}},
    {"class by grouping property", kClassBodyCalls + "RETURN c.name AS name, count(*) AS n ORDER BY c.name LIMIT 1",
     {cells({S("Gadget"), I(1)})}},
};

class OrderAfterGrouping : public SharedCodeGraphTest<OrderCase> {};
class OrderAfterGroupingScope : public SharedCodeGraphTest<OrderCase> {};

TEST_P(OrderAfterGrouping, SortsTheGroupsByTheirValues) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(rows_of(*graph_, c.text, true), c.rows);
}

TEST_P(OrderAfterGrouping, GivesTheRowsOfTheClauseByClauseRun) {
  const OrderCase& c = GetParam();
  const PlanRun unfused = run_plan_rows(*graph_, plan_of(*graph_, c.text, true), kNoParams);
  EXPECT_EQ(unfused.error, "");
  EXPECT_EQ(unfused.rows, c.rows);
}

// The values a group keeps for an ORDER BY go no further than an aggregating WITH: `RETURN *` after it shows
// only what the WITH projects.
TEST_F(OrderAfterGroupingScope, AnAggregatingWithEndsTheScopeOfTheKeptValues) {
  const std::string text =
      "UNWIND [{k: 'b', o: 2}, {k: 'a', o: 3}] AS r WITH r.k AS k, count(*) AS n RETURN * ORDER BY k";
  const auto result = execute_read(*graph_, text, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->columns, (std::vector<std::string>{"k", "n"}));
  EXPECT_EQ(shown_rows(*result), (std::vector<std::string>{cells({S("a"), I(1)}), cells({S("b"), I(1)})}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrderAfterGrouping, ::testing::ValuesIn(kOrderAfterGroupingCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
