#include <gtest/gtest.h>

#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/result_rows_json.hpp"

// Grouping and DISTINCT keys that are nodes, relationships, paths, or lists and maps holding them: two
// elements alike in every label, type and property stay apart, and one element reached along two routes is one
// key, whether the key holds it bare or inside a container.
namespace tessel::graph::languages::cypher::executor {
namespace {

using dir_graph::DirGraph;

// Twins a and b (one label, one property map: the id property given, as a made one would differ) each called
// twice by c over relationships alike in type and properties, and once by d.
DirGraph twins_called_twice() {
  DirGraph graph = DirGraph::new_empty();
  const auto created = write::execute_mut(graph,
                                          "CREATE (a:Twin {id: 'twin', name: 'same'}), (b:Twin {id: 'twin', name: 'same'}), "
                                          "(c:Caller {name: 'c'}), (d:Caller {name: 'd'}), "
                                          "(c)-[:CALLS {w: 1}]->(a), (c)-[:CALLS {w: 1}]->(a), "
                                          "(c)-[:CALLS {w: 1}]->(b), (c)-[:CALLS {w: 1}]->(b), "
                                          "(d)-[:CALLS {w: 1}]->(a), (d)-[:CALLS {w: 1}]->(b)",
                                          statement::ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

struct KeyCase {
  std::string name;
  std::string statement;
  std::string rows;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class GraphElementKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GraphElementKeys, TellElementsApartByIdentity) {
  const DirGraph graph = twins_called_twice();
  const auto result = statement::execute_read(graph, GetParam().statement, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(tessel::testing::rows_json(*result), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    EachKeyShape, GraphElementKeys,
    ::testing::Values(
        // Nodes: the twins are two groups of three calls each; c and d are one group each however often they
        // call.
        KeyCase{"NodeTwinsGroupApart",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH t, count(c) AS n RETURN t.name, n ORDER BY n DESC LIMIT 20",
                R"([["same",3],["same",3]])"},
        KeyCase{"NodeReachedTwiceIsOneGroup",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH c, count(*) AS n RETURN c.name, n ORDER BY c.name",
                R"([["c",4],["d",2]])"},
        KeyCase{"TwoNodeKeys",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH t, c, count(*) AS n RETURN c.name, n ORDER BY c.name, n",
                R"([["c",2],["c",2],["d",1],["d",1]])"},
        KeyCase{"NodeDistinctInWith", "MATCH (t:Twin)<-[:CALLS]-() WITH DISTINCT t RETURN count(*)", "[[2]]"},
        KeyCase{"NodeCountDistinct", "MATCH (t:Twin)<-[:CALLS]-(c) RETURN count(DISTINCT t), count(DISTINCT c)",
                "[[2,2]]"},
        KeyCase{"NodeCollectDistinct",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH c, collect(DISTINCT t) AS ts RETURN c.name, size(ts) "
                "ORDER BY c.name",
                R"([["c",2],["d",2]])"},
        // Relationships: six alike in type and properties are six keys, each reached twice.
        KeyCase{"RelationshipTwinsGroupApart",
                "MATCH ()-[r:CALLS]->() UNWIND [r, r] AS x WITH x, count(*) AS n RETURN count(*), sum(n)",
                "[[6,12]]"},
        KeyCase{"RelationshipDistinct", "MATCH ()-[r:CALLS]->() UNWIND [r, r] AS x RETURN count(DISTINCT x)",
                "[[6]]"},
        // Paths: the two parallel calls of c to a are two paths; the same path twice is one.
        KeyCase{"PathDistinct",
                "MATCH p = (:Caller {name: 'c'})-[:CALLS]->(:Twin) UNWIND [p, p] AS x RETURN count(DISTINCT x)",
                "[[4]]"},
        // Lists of nodes: [c, t] is one key per pair of nodes, whichever parallel call found it.
        KeyCase{"ListOfNodesGroups",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH [c, t] AS pair, count(*) AS n RETURN n ORDER BY n",
                "[[1],[1],[2],[2]]"},
        KeyCase{"ListOfNodesDistinct", "MATCH (t:Twin)<-[:CALLS]-(c) RETURN count(DISTINCT [c, t])", "[[4]]"},
        KeyCase{"ListOfTwinsDistinct", "MATCH (t:Twin) WITH collect(t) AS ts UNWIND [ts, ts] AS l "
                                       "WITH DISTINCT l RETURN count(*)",
                "[[1]]"},
        // Maps holding nodes and relationships.
        KeyCase{"MapOfNodeGroups",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH {callee: t} AS m, count(*) AS n RETURN n ORDER BY n", "[[3],[3]]"},
        KeyCase{"MapOfNodesDistinct",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH DISTINCT {caller: c, callee: t} AS m RETURN count(*)", "[[4]]"},
        KeyCase{"MapOfRelationshipDistinct",
                "MATCH ()-[r:CALLS]->() UNWIND [{r: r}, {r: r}] AS m RETURN count(DISTINCT m)", "[[6]]"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
