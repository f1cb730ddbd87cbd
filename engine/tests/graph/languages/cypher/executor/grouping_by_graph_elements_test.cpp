#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/result_rows_json.hpp"
#include "support/shared_graphs.hpp"

// Grouping and DISTINCT keys that are nodes, relationships, paths, or lists and maps holding them: two
// elements alike in every label, type and property stay apart, and one element reached along two routes is one
// key, whether the key holds it bare or inside a container.
namespace tessel::graph::languages::cypher::executor {
namespace {

using dir_graph::DirGraph;

::tessel::graph::dir_graph::SharedGraph graph_made_by(std::string_view create) {
  ::tessel::graph::dir_graph::SharedGraph held = tessel::testing::new_empty_graph();
  DirGraph& graph = *held;
  const auto created = write::execute_mut(graph, create, statement::ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return held;
}

// Twins a and b (one label, one property map: the id property given, as a made one would differ) each called
// twice by c over relationships alike in type and properties, and once by d.
::tessel::graph::dir_graph::SharedGraph twins_called_twice() {
  return graph_made_by(
      "CREATE (a:Twin {id: 'twin', name: 'same'}), (b:Twin {id: 'twin', name: 'same'}), "
      "(c:Caller {name: 'c'}), (d:Caller {name: 'd'}), "
      "(c)-[:CALLS {w: 1}]->(a), (c)-[:CALLS {w: 1}]->(a), "
      "(c)-[:CALLS {w: 1}]->(b), (c)-[:CALLS {w: 1}]->(b), "
      "(d)-[:CALLS {w: 1}]->(a), (d)-[:CALLS {w: 1}]->(b)");
}

struct KeyCase {
  std::string name;
  std::string statement;
  std::string rows;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class GraphElementKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GraphElementKeys, TellElementsApartByIdentity) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = twins_called_twice();
  const DirGraph& graph = *graph_held;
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


// Twins a and b alike in label and every property, called three times and twice, and a node o of the same
// label with properties of its own, called once: a key that is the node itself keeps each its own group,
// with its own count and its own properties.
::tessel::graph::dir_graph::SharedGraph twins_called_unequally() {
  return graph_made_by(
      "CREATE (a:Twin {id: 'twin', name: 'same'}), (b:Twin {id: 'twin', name: 'same'}), "
      "(o:Twin {id: 'other', name: 'other'}), (c:Caller {name: 'c'}), (d:Caller {name: 'd'}), "
      "(c)-[:CALLS]->(a), (c)-[:CALLS]->(a), (d)-[:CALLS]->(a), (c)-[:CALLS]->(b), (d)-[:CALLS]->(b), "
      "(d)-[:CALLS]->(o)");
}

// The nodes of twins_called_unequally as the rows show them (slots in creation order).
const std::string kTwinA =
    R"({"id":0,"labels":["Twin"],"properties":{"id":"twin","name":"same","title":"same","type":"Twin"}})";
const std::string kTwinB =
    R"({"id":1,"labels":["Twin"],"properties":{"id":"twin","name":"same","title":"same","type":"Twin"}})";
const std::string kOther =
    R"({"id":2,"labels":["Twin"],"properties":{"id":"other","name":"other","title":"other","type":"Twin"}})";

class WholeNodeKeys : public ::testing::TestWithParam<KeyCase> {};

// Fused and clause by clause alike.
TEST_P(WholeNodeKeys, KeepEachNodeWithItsCountAndProperties) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = twins_called_unequally();
  const DirGraph& graph = *graph_held;
  for (const bool fusions_off : {false, true}) {
    statement::ExecuteOptions options;
    options.fusions_off = fusions_off;
    const auto result = statement::execute_read(graph, GetParam().statement, options);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(tessel::testing::rows_json(*result), GetParam().rows) << "fusions off: " << fusions_off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachRoad, WholeNodeKeys,
    ::testing::Values(
        KeyCase{"ReturnNodeTopK", "MATCH (t:Twin)<-[:CALLS]-() RETURN t, count(*) AS n ORDER BY n DESC LIMIT 10",
                "[[" + kTwinA + ",3],[" + kTwinB + ",2],[" + kOther + ",1]]"},
        // Equal counts keep the order the grouping first met the nodes in.
        KeyCase{"ReturnNodeTopKTies",
                "MATCH (t:Twin)<-[:CALLS]-(:Caller {name: 'd'}) RETURN t, count(*) AS n ORDER BY n DESC LIMIT 2",
                "[[" + kTwinA + ",1],[" + kTwinB + ",1]]"},
        KeyCase{"ReturnNodeAllGroups", "MATCH (t:Twin)<-[:CALLS]-() RETURN t, count(*) AS n ORDER BY n",
                "[[" + kOther + ",1],[" + kTwinB + ",2],[" + kTwinA + ",3]]"},
        KeyCase{"WithNode",
                "MATCH (t:Twin)<-[:CALLS]-() WITH t, count(*) AS n RETURN t, t.name, n ORDER BY n DESC",
                "[[" + kTwinA + R"(,"same",3],[)" + kTwinB + R"(,"same",2],[)" + kOther + R"(,"other",1]])"},
        KeyCase{"WithNodeCollecting",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH t, collect(c.name) AS callers RETURN t, size(callers) AS n "
                "ORDER BY n DESC",
                "[[" + kTwinA + ",3],[" + kTwinB + ",2],[" + kOther + ",1]]"},
        KeyCase{"NodeAndCallerName",
                "MATCH (t:Twin)<-[:CALLS]-(c) RETURN t, c.name AS caller, count(*) AS n ORDER BY n DESC, caller",
                "[[" + kTwinA + R"(,"c",2],[)" + kTwinB + R"(,"c",1],[)" + kTwinA + R"(,"d",1],[)" + kTwinB +
                    R"(,"d",1],[)" + kOther + R"(,"d",1]])"},
        KeyCase{"NodeAndCallerNode",
                "MATCH (t:Twin)<-[:CALLS]-(c) WITH t, c, count(*) AS n RETURN t, c.name, n ORDER BY n DESC, c.name",
                "[[" + kTwinA + R"(,"c",2],[)" + kTwinB + R"(,"c",1],[)" + kTwinA + R"(,"d",1],[)" + kTwinB +
                    R"(,"d",1],[)" + kOther + R"(,"d",1]])"},
        // Rows that bind the node and rows that hold it as a value make one group, whichever comes first.
        KeyCase{"NodeBoundAndHeldAsValue",
                "CALL { MATCH (t:Twin) RETURN t AS x UNION ALL MATCH (t:Twin) WITH collect(t) AS ts "
                "UNWIND ts AS x RETURN x } MATCH (x)<-[:CALLS]-() RETURN x, count(*) AS n ORDER BY n DESC",
                "[[" + kTwinA + ",6],[" + kTwinB + ",4],[" + kOther + ",2]]"},
        KeyCase{"NodeHeldAsValueFirst",
                "CALL { MATCH (t:Twin) WITH collect(t) AS ts UNWIND ts AS x RETURN x UNION ALL "
                "MATCH (t:Twin) RETURN t AS x } MATCH (x)<-[:CALLS]-() RETURN x, count(*) AS n ORDER BY n DESC",
                "[[" + kTwinA + ",6],[" + kTwinB + ",4],[" + kOther + ",2]]"},
        KeyCase{"NodeGroupsFirstMetUnderLimit", "MATCH (t:Twin)<-[:CALLS]-() RETURN t, count(*) AS n LIMIT 2",
                "[[" + kTwinA + ",3],[" + kTwinB + ",2]]"}),
    [](const auto& info) { return info.param.name; });

// A node the statement deletes and the node it then creates in the deleted node's slot: the deleted one is
// its slot alone, the created one the whole node, each its own group, also under one variable.
class DeletedThenCreatedKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DeletedThenCreatedKeys, KeepTheDeletedNodeApartFromItsSlotsNewNode) {
  const ::tessel::graph::dir_graph::SharedGraph graph_held = twins_called_unequally();
  DirGraph& graph = *graph_held;
  const auto result = write::execute_mut(graph, GetParam().statement, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(tessel::testing::rows_json(*result), GetParam().rows);
}

const std::string kDeletedOther = R"({"id":2,"labels":[],"properties":{}})";
const std::string kCreatedInSlot =
    R"({"id":2,"labels":["Twin"],"properties":{"id":"new","name":"new","title":"new","type":"Twin"}})";
constexpr std::string_view kDeleteThenCreate =
    "MATCH (o:Twin {id: 'other'}) DETACH DELETE o CREATE (n:Twin {id: 'new', name: 'new'}) ";
constexpr std::string_view kBothUnderX =
    "WITH o, n CALL { WITH o RETURN o AS x UNION ALL WITH n RETURN n AS x UNION ALL WITH n RETURN n AS x } ";

INSTANTIATE_TEST_SUITE_P(
    EachRoad, DeletedThenCreatedKeys,
    ::testing::Values(
        KeyCase{"TwoKeys", std::string(kDeleteThenCreate) + "RETURN o, n, count(*) AS k",
                "[[" + kDeletedOther + "," + kCreatedInSlot + ",1]]"},
        KeyCase{"OneVariable",
                std::string(kDeleteThenCreate) + std::string(kBothUnderX) + "RETURN x, count(*) AS k ORDER BY k",
                "[[" + kDeletedOther + ",1],[" + kCreatedInSlot + ",2]]"},
        KeyCase{"OneVariableCollecting",
                std::string(kDeleteThenCreate) + std::string(kBothUnderX) +
                    "RETURN x, collect(1) AS k ORDER BY size(k)",
                "[[" + kDeletedOther + ",[1]],[" + kCreatedInSlot + ",[1,1]]]"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
