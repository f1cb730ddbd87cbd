// The variables that conditions, projection items, sort keys and aggregate arguments read are found where the
// first rows held them and checked on every row, so rows of one set laid out apart read their own bindings:
// after an OPTIONAL MATCH that found nothing for some rows, from UNION arms binding the names in other orders,
// from a CALL body, after a WITH that renames, beside a comprehension whose variable shadows one of the row's,
// and on a plan the cache serves again with other parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "engine_rows.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct ReadsCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;  // in the statement's order
};

void PrintTo(const ReadsCase& c, std::ostream* out) { *out << c.text; }

const std::vector<ReadsCase> kReadsCases = {
    // The rows for 'lonely' bind no `g`, so `k` and `h` sit one place earlier among their nodes.
    {"an OPTIONAL MATCH that finds nothing for the first rows",
     "UNWIND ['lonely', 'main'] AS n MATCH (f:Function {name: n}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "WITH f, g MATCH (k:Class {name: 'Widget'})-[:HAS_METHOD]->(h) WHERE h.lines > 6 "
     "RETURN f.name, g.name, h.name, h.lines + f.lines AS total ORDER BY total, g.name",
     {cells({S("lonely"), kNull, S("helper"), I(13)}), cells({S("main"), S("helper"), S("helper"), I(42)}),
      cells({S("main"), S("util"), S("helper"), I(42)})}},
    {"an OPTIONAL MATCH that finds nothing for later rows, counted",
     "UNWIND ['main', 'lonely', 'helper'] AS n MATCH (f:Function {name: n}) OPTIONAL MATCH (f)-[r:CALLS]->(g) "
     "WITH f, g, r MATCH (k:Class)-[:HAS_METHOD]->(h) WHERE h.lines < f.lines "
     "RETURN f.name, count(g) AS callees, sum(h.lines) AS lines, collect(DISTINCT k.name) AS classes "
     "ORDER BY callees DESC, f.name",
     {cells({S("main"), I(6), I(40), "List([" + S("Widget") + ", " + S("Gadget") + "])"}),
      cells({S("helper"), I(2), I(8), "List([" + S("Widget") + ", " + S("Gadget") + "])"})}},
    // The first arm binds `a` before `b`, the second `b` before `a`; the rows meet in one set after the body.
    {"UNION arms binding the names in other orders",
     "CALL { MATCH (a:Function {name: 'main'})-[:CALLS]->(b) RETURN a, b "
     "UNION MATCH (b:Function {name: 'pong'})<-[:CALLS]-(a) RETURN a, b } "
     "WITH a, b WHERE b.lines > 2 RETURN a.name, b.name, a.lines - b.lines AS d ORDER BY d, a.name",
     {cells({S("ping"), S("pong"), I(0)}), cells({S("main"), S("helper"), I(18)}),
      cells({S("main"), S("util"), I(25)})}},
    {"a CALL body's rows read after it",
     "MATCH (c:Class) CALL { WITH c MATCH (c)-[:HAS_METHOD]->(m) OPTIONAL MATCH (m)-[:CALLS]->(x) RETURN m, x } "
     "WITH c, m, x WHERE m.lines > 2 RETURN c.name, m.name, x.name ORDER BY m.name",
     {cells({S("Widget"), S("helper"), S("util")}), cells({S("Gadget"), S("ping"), S("pong")}),
      cells({S("Widget"), S("util"), kNull})}},
    // The rows for 'lonely' bind no `g`, so `k` sits one place earlier among the nodes handed into the body.
    {"rows handed into a CALL body after an OPTIONAL MATCH that finds nothing for the first rows",
     "UNWIND ['lonely', 'main'] AS n MATCH (f:Function {name: n}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "WITH f, g MATCH (k:Class {name: 'Widget'}) CALL { WITH k, f RETURN k.name + '.' + f.name AS m } "
     "RETURN m, g.name ORDER BY m, g.name",
     {cells({S("Widget.lonely"), kNull}), cells({S("Widget.main"), S("helper")}),
      cells({S("Widget.main"), S("util")})}},
    {"a WITH that swaps two names",
     "MATCH (a:Function {name: 'main'})-[:CALLS]->(b) WITH b AS a, a AS b WHERE a.lines > 4 "
     "RETURN a.name, b.name, a.lines * 100 + b.lines AS key ORDER BY key DESC",
     {cells({S("helper"), S("main"), I(1230)}), cells({S("util"), S("main"), I(530)})}},
    {"a WITH that gives a node's name to a value",
     "MATCH (a:Function)-[:CALLS]->(b:Function {name: 'util'}) WITH a.name AS b, b AS a WHERE b <> 'x' "
     "RETURN b, a.name ORDER BY b",
     {cells({S("helper"), S("util")}), cells({S("main"), S("util")})}},
    {"a comprehension whose variable shadows a node of the row",
     "MATCH (a:Function {name: 'main'})-[:CALLS]->(b) WHERE all(a IN [b.lines] WHERE a > 1) "
     "RETURN b.name, [a IN [b.lines, 2] | a * 10] AS tens, a.name, sum(a.lines) AS s ORDER BY b.name",
     {cells({S("helper"), "List([" + I(120) + ", " + I(20) + "])", S("main"), I(30)}),
      cells({S("util"), "List([" + I(50) + ", " + I(20) + "])", S("main"), I(30)})}},
};

class LearntReads : public SharedCodeGraphTest<ReadsCase> {};

// Run twice through one engine: the second run is served by the plan the first made.
TEST_P(LearntReads, ReadEachRowsOwnBindings) {
  const ReadsCase& c = GetParam();
  engine::Engine engine;
  EXPECT_EQ(rows_through(engine, *graph_, c.text), c.rows) << "first run";
  EXPECT_EQ(rows_through(engine, *graph_, c.text), c.rows) << "from the plan cache";
}

INSTANTIATE_TEST_SUITE_P(Statements, LearntReads, ::testing::ValuesIn(kReadsCases),
                         [](const auto& info) { return case_name(info.param.label); });

// One plan run with names whose rows lay out their bindings in other orders: the name that finds no function
// leaves `f` unbound, first in one run and last in the other.
TEST(LearntReadsOfACachedPlan, FollowEachRunsLayout) {
  const dir_graph::SharedGraph graph = shared_code_graph();
  const std::string text =
      "UNWIND $names AS n OPTIONAL MATCH (f:Function {name: n}) MATCH (g:Function {name: 'main'})-[:CALLS]->(h) "
      "WHERE h.lines > 4 RETURN n, f.lines, h.name ORDER BY h.lines DESC, n";
  const auto names = [](std::vector<std::string> list) {
    Value::List values;
    for (const std::string& name : list) values.push_back(Value::string(name));
    return param::QueryParams{{"names", Value::list(std::move(values))}};
  };
  engine::Engine engine;
  EXPECT_EQ(rows_through(engine, *graph, text, names({"nobody", "util"})),
            (std::vector<std::string>{cells({S("nobody"), kNull, S("helper")}), cells({S("util"), I(5), S("helper")}),
                                      cells({S("nobody"), kNull, S("util")}), cells({S("util"), I(5), S("util")})}));
  EXPECT_EQ(rows_through(engine, *graph, text, names({"ping", "nobody"})),
            (std::vector<std::string>{cells({S("nobody"), kNull, S("helper")}), cells({S("ping"), I(3), S("helper")}),
                                      cells({S("nobody"), kNull, S("util")}), cells({S("ping"), I(3), S("util")})}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
