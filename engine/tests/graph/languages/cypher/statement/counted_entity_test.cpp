// count() of a variable the row binds as a node, a relationship or a relationship list counts the row without
// evaluating the variable; a name the row holds as a value (null after an OPTIONAL MATCH that found nothing,
// a procedure's column) is counted only when the value is not null. Aggregates streamed over a MATCH, over a
// node scan and over a YIELD, each run twice, the second from the plan cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "engine_rows.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

struct CountedCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;  // in the statement's order
};

void PrintTo(const CountedCase& c, std::ostream* out) { *out << c.text; }

const std::vector<CountedCase> kCountedCases = {
    {"nodes and relationships of a match, and its distinct nodes",
     "MATCH (f:Function)-[r:CALLS]->(g) RETURN f.name, count(g) AS gs, count(r) AS rs, count(DISTINCT g) AS dg "
     "ORDER BY f.name",
     {cells({S("helper"), I(1), I(1), I(1)}), cells({S("left"), I(1), I(1), I(1)}),
      cells({S("main"), I(2), I(2), I(2)}), cells({S("ping"), I(1), I(1), I(1)}),
      cells({S("pong"), I(1), I(1), I(1)}), cells({S("recur"), I(1), I(1), I(1)})}},
    {"relationship lists of a variable-length match",
     "MATCH (f:Function {name: 'main'})-[r:CALLS*1..2]->(g) RETURN count(r) AS paths, count(DISTINCT g) AS ends, "
     "count(DISTINCT r) AS lists",
     {cells({I(3), I(2), I(3)})}},
    {"an optional match that found nothing",
     "OPTIONAL MATCH (f:Function {name: 'nobody'})-[r:CALLS]->(g) RETURN count(g) AS gs, count(r) AS rs, "
     "count(DISTINCT g) AS dg, count(*) AS rows",
     {cells({I(0), I(0), I(0), I(1)})}},
    {"nodes of a node scan grouped by a property",
     "MATCH (f:Function) RETURN f.lines AS lines, count(f) AS n, count(DISTINCT f) AS d ORDER BY lines",
     {cells({I(1), I(1), I(1)}), cells({I(2), I(2), I(2)}), cells({I(3), I(2), I(2)}), cells({I(5), I(1), I(1)}),
      cells({I(8), I(1), I(1)}), cells({I(12), I(1), I(1)}), cells({I(30), I(1), I(1)})}},
    {"a procedure's column",
     "CALL db.labels() YIELD label RETURN count(label) AS n, count(DISTINCT label) AS d",
     {cells({I(3), I(3)})}},
};

class CountedEntities : public SharedCodeGraphTest<CountedCase> {};

TEST_P(CountedEntities, CountEachRowThatBindsTheName) {
  const CountedCase& c = GetParam();
  engine::Engine engine;
  EXPECT_EQ(rows_through(engine, *graph_, c.text), c.rows) << "first run";
  EXPECT_EQ(rows_through(engine, *graph_, c.text), c.rows) << "from the plan cache";
}

INSTANTIATE_TEST_SUITE_P(Statements, CountedEntities, ::testing::ValuesIn(kCountedCases),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
