// An operator reads a name where the first row that held it held it, and checks the name on every row: rows of
// one set may hold a name at different places, or not at all. Each statement below makes such rows with an
// OPTIONAL MATCH that finds nothing for some of them, then reads the names behind the one that is missing,
// in a single query and in a UNION branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/engine/engine.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct PlacesCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;  // compared sorted
};

void PrintTo(const PlacesCase& c, std::ostream* out) { *out << c.text; }

std::vector<std::string> sorted_rows_of_places(engine::Engine& engine, const DirGraph& graph, const std::string& text) {
  const auto result = engine.query(graph, text, {});
  if (!result) return {"<error: " + result.error().message() + ">"};
  std::vector<std::string> rows = shown_rows(*result);
  std::sort(rows.begin(), rows.end());
  return rows;
}

const std::vector<PlacesCase> kPlacesCases = {
    // The row for 'lonely' binds no `g`: `k` and `h` sit one place earlier among its nodes than in the others.
    {"an OPTIONAL MATCH that finds nothing for one row",
     "UNWIND ['lonely', 'main'] AS n MATCH (f:Function {name: n}) OPTIONAL MATCH (f)-[:CALLS]->(g) "
     "WITH f, g MATCH (k:Class {name: 'Gadget'})-[:HAS_METHOD]->(h) RETURN f.name, g.name, h.name, k.name",
     {cells({S("lonely"), "Null", S("ping"), S("Gadget")}), cells({S("main"), S("helper"), S("ping"), S("Gadget")}),
      cells({S("main"), S("util"), S("ping"), S("Gadget")})}},
    {"an OPTIONAL MATCH binding a name in front of the one read",
     "MATCH (f:Function) WHERE f.name IN ['util', 'main'] OPTIONAL MATCH (c:Class)-[:HAS_METHOD]->(f) "
     "MATCH (file:File)-[:DEFINES]->(f) RETURN f.name, c.name, file.name",
     {cells({S("main"), "Null", S("a.py")}), cells({S("util"), S("Widget"), S("b.py")})}},
    // The first branch holds `file` at two places, the second at a third; the union reads one column.
    {"UNION branches holding one name at different places",
     "MATCH (f:Function) WHERE f.name IN ['util', 'main'] OPTIONAL MATCH (c:Class)-[:HAS_METHOD]->(f) "
     "MATCH (file:File)-[:DEFINES]->(f) RETURN file.name AS x "
     "UNION ALL MATCH (g:Function {name: 'ping'}) MATCH (file:File {name: 'b.py'}) RETURN file.name AS x",
     {cells({S("a.py")}), cells({S("b.py")}), cells({S("b.py")})}},
};

class RowNamePlaces : public SharedCodeGraphTest<PlacesCase> {};

TEST_P(RowNamePlaces, ReadEachRowsOwnBinding) {
  const PlacesCase& c = GetParam();
  std::vector<std::string> want = c.rows;
  std::sort(want.begin(), want.end());
  engine::Engine engine;
  EXPECT_EQ(sorted_rows_of_places(engine, *graph_, c.text), want);
  EXPECT_EQ(sorted_rows_of_places(engine, *graph_, c.text), want);
}

INSTANTIATE_TEST_SUITE_P(Statements, RowNamePlaces, ::testing::ValuesIn(kPlacesCases),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
