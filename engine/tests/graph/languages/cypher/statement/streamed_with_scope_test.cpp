#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_graph_fixture.hpp"

// A WITH ends the scope of every variable it does not project, whichever road aggregates it: the groups a
// streamed WITH keeps carry the node their keys were read from for its own ORDER BY, and nothing after the
// WITH may see that node (a `RETURN *` lists the WITH's columns alone).
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct ScopeCase {
  std::string label;
  std::string text;
  std::vector<std::string> columns;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.text; }

class StreamedWithScope : public SharedCodeGraphTest<ScopeCase> {};

TEST_P(StreamedWithScope, ListsTheProjectedColumnsAlone) {
  const ScopeCase& c = GetParam();
  for (const DirGraph* graph : {static_cast<const DirGraph*>(graph_.get()), &disk_graph()}) {
    const auto result = execute_read(*graph, c.text, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->columns, c.columns);
    EXPECT_FALSE(result->rows.empty());
  }
}

const std::vector<ScopeCase> kScopes = {
    // Streamed: a key read from a property of the matched node.
    {"streamed property key", "MATCH (f:Function) WITH f.name AS name, count(*) AS c RETURN *", {"name", "c"}},
    {"streamed key then cut", "MATCH (f:Function) WITH f.name AS name, count(*) AS c ORDER BY c DESC, name LIMIT 2 RETURN *",
     {"name", "c"}},
    {"streamed after a hop", "MATCH (f:Function)<-[:CALLS]-(g) WITH f.name AS name, count(g) AS c RETURN *", {"name", "c"}},
    // Materialised: a computed key.
    {"materialised computed key", "MATCH (f:Function) WITH f.name + '' AS name, count(*) AS c RETURN *", {"name", "c"}},
    // A node projected under its own name stays bound.
    {"node projected", "MATCH (f:Function) WITH f, count(*) AS c RETURN *", {"f", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Withs, StreamedWithScope, ::testing::ValuesIn(kScopes),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
