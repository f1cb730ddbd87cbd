#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "param/query_params.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"

// A node the statement deleted keeps its own identity when a later node of the statement takes its storage
// slot: DISTINCT, grouping, set operations and path values must treat it as the node it was, never as the
// slot's newcomer. Each read runs twice, once after a deletion whose slot the newcomer takes and once with
// the newcomer created before the deletion, in a slot of its own; both must give the same rows.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using tessel::testing::rows_json;

// a -R-> b, and a lone c.
dir_graph::DirGraph identified_pair_and_lone_node() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph, "CREATE (:N {id: 'a-id', name: 'a'})-[:R]->(:N {id: 'b-id', name: 'b'}), (:N {id: 'c-id', name: 'c'})",
      ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

std::string rows_of(std::string_view statement) {
  dir_graph::DirGraph graph = identified_pair_and_lone_node();
  const auto result = execute_mut(graph, std::string(statement), ExecuteOptions{});
  if (!result) return "error: " + result.error().message();
  return rows_json(*result);
}

// Both forms bind n (c, deleted) and m (created, named 'new').
constexpr std::string_view kSlotReused = "MATCH (n:N {name: 'c'}) DELETE n CREATE (m:N {name: 'new'}) WITH n, m ";
constexpr std::string_view kSlotFresh = "CREATE (m:N {name: 'new'}) WITH m MATCH (n:N {name: 'c'}) DELETE n WITH n, m ";

struct IdentityCase {
  std::string name;
  std::string reads;  // the rest of the statement after either prefix
  std::string rows;
};
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class ADeletedNodeAndItsSlotsNewcomer : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ADeletedNodeAndItsSlotsNewcomer, AreTwoNodesWhetherOrNotTheSlotWasReused) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(rows_of(std::string(kSlotReused) + c.reads), c.rows) << "slot reused";
  EXPECT_EQ(rows_of(std::string(kSlotFresh) + c.reads), c.rows) << "fresh slot";
}

TEST_P(ADeletedNodeAndItsSlotsNewcomer, AreTwoNodesAlikeOnADiskRoot) {
  for (const std::string_view prefix : {kSlotReused, kSlotFresh}) {
    SCOPED_TRACE(prefix);
    tessel::testing::expect_disk_write_as_in_memory(identified_pair_and_lone_node(),
                                                    std::string(prefix) + GetParam().reads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachIdentityUse, ADeletedNodeAndItsSlotsNewcomer,
    ::testing::Values(
        IdentityCase{"Equality", "RETURN n = m, n <> m", "[[false,true]]"},
        IdentityCase{"CountDistinctOfValues", "UNWIND [n, m, n] AS x RETURN count(DISTINCT x)", "[[2]]"},
        IdentityCase{"CollectDistinct", "UNWIND [n, m, n, m] AS x RETURN [y IN collect(DISTINCT x) | y.name]",
                     R"([[[null,"new"]]])"},
        IdentityCase{"ReturnDistinct", "UNWIND [n, m, n] AS x RETURN DISTINCT x.name AS name, labels(x) AS labels",
                     R"([[null,[]],["new",["N"]]])"},
        IdentityCase{"WithDistinct", "UNWIND [n, m, n, m] AS x WITH DISTINCT x RETURN count(*)", "[[2]]"},
        IdentityCase{"GroupingByTheNode", "UNWIND [n, m, n] AS x WITH x, count(*) AS rows RETURN x.name, rows",
                     R"([[null,2],["new",1]])"},
        IdentityCase{"GroupingByTheBindings", "RETURN labels(n), m.name, count(*)", R"([[[],"new",1]])"},
        // The subquery's arms hand n and m on under one name.
        IdentityCase{"CountDistinctOfBindings",
                     "CALL { WITH n RETURN n AS x UNION ALL WITH m RETURN m AS x UNION ALL WITH n RETURN n AS x } "
                     "RETURN count(DISTINCT x), count(x)",
                     "[[2,3]]"},
        IdentityCase{"GroupedCountDistinctOfBindings",
                     "CALL { WITH n RETURN n AS x UNION ALL WITH m RETURN m AS x UNION ALL WITH n RETURN n AS x } "
                     "RETURN m.name, count(DISTINCT x)",
                     R"([["new",2]])"},
        IdentityCase{"Union", "CALL { WITH n RETURN n AS x UNION WITH m RETURN m AS x UNION WITH n RETURN n AS x } "
                              "RETURN count(*)",
                     "[[2]]"}),
    [](const auto& info) { return info.param.name; });

// Every case above relies on the newcomer taking the deleted node's slot in the first form only.
TEST(ADeletedNodeAndItsSlotsNewcomer, ShareASlotOnlyWhenTheDeletionCameFirst) {
  EXPECT_EQ(rows_of(std::string(kSlotReused) + "RETURN elementId(n) = elementId(m)"), "[[true]]");
  EXPECT_EQ(rows_of(std::string(kSlotFresh) + "RETURN elementId(n) = elementId(m)"), "[[false]]");
}

// A value the deleted node n left in a list or a map names n, never the node in its slot: writes through it are
// refused, and deleting it deletes nothing. The last read counts the N nodes left, which m is one of.
INSTANTIATE_TEST_SUITE_P(
    EachWriteThroughAValue, ADeletedNodeAndItsSlotsNewcomer,
    ::testing::Values(
        IdentityCase{"SetThroughACollectedValue", "WITH m, collect(n) AS c UNWIND c AS x SET x.p = 1 RETURN m.p",
                     "error: Cypher execution error: "
                     "SET cannot write 'x': its node was deleted earlier in this statement"},
        IdentityCase{"SetMapThroughAListElement", "UNWIND [n] AS x SET x += {p: 1} RETURN m.p",
                     "error: Cypher execution error: "
                     "SET cannot write 'x': its node was deleted earlier in this statement"},
        IdentityCase{"SetLabelThroughAMapEntry", "WITH m, {node: n} AS held WITH m, held.node AS x SET x:Gone "
                                                 "RETURN labels(m)",
                     "error: Cypher execution error: "
                     "SET cannot write 'x': its node was deleted earlier in this statement"},
        IdentityCase{"RemoveThroughACollectedValue",
                     "WITH m, collect(n) AS c UNWIND c AS x REMOVE x.name RETURN m.name",
                     "error: Cypher execution error: "
                     "REMOVE cannot write 'x': its node was deleted earlier in this statement"},
        IdentityCase{"ReadAfterAWriteBeside", "WITH m, collect(n) AS c SET m.p = 1 WITH m, c UNWIND c AS x "
                                              "RETURN x.name, labels(x), m.p",
                     "[[null,[],1]]"},
        IdentityCase{"DeleteACollectedValue",
                     "WITH m, collect(n) AS c DELETE c WITH m MATCH (k:N) RETURN m.name, count(k)", R"([["new",3]])"},
        IdentityCase{"DeleteAListElement",
                     "UNWIND [n] AS x DETACH DELETE x WITH m MATCH (k:N) RETURN m.name, count(k)",
                     R"([["new",3]])"}),
    [](const auto& info) { return info.param.name; });

// Only a deleted node's value is label-less: a node created without labels still shows its type as one
// and is written through its value.
TEST(ADeletedNodeAndItsSlotsNewcomer, ANodeCreatedWithoutLabelsIsStillWrittenThroughItsValue) {
  EXPECT_EQ(rows_of("CREATE (m) WITH [m] AS held UNWIND held AS x SET x.p = 1 RETURN x.p, size(labels(x)) > 0"),
            "[[1,true]]");
}

// Both forms bind p (a -R-> b, a deleted with its relationship) and x (created, named 'new').
constexpr std::string_view kPathSlotReused =
    "MATCH p = (a:N {name: 'a'})-[:R]->(b) DETACH DELETE a CREATE (x:X {name: 'new'}) WITH p, x ";
constexpr std::string_view kPathSlotFresh =
    "CREATE (x:X {name: 'new'}) WITH x MATCH p = (a:N {name: 'a'})-[:R]->(b) DETACH DELETE a WITH p, x ";

class APathThroughADeletedNode : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(APathThroughADeletedNode, HoldsTheDeletedNodeNotTheSlotsNewcomer) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(rows_of(std::string(kPathSlotReused) + c.reads), c.rows) << "slot reused";
  EXPECT_EQ(rows_of(std::string(kPathSlotFresh) + c.reads), c.rows) << "fresh slot";
}

TEST_P(APathThroughADeletedNode, HoldsTheDeletedNodeAlikeOnADiskRoot) {
  for (const std::string_view prefix : {kPathSlotReused, kPathSlotFresh}) {
    SCOPED_TRACE(prefix);
    tessel::testing::expect_disk_write_as_in_memory(identified_pair_and_lone_node(),
                                                    std::string(prefix) + GetParam().reads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachPathRead, APathThroughADeletedNode,
    ::testing::Values(
        IdentityCase{"NodeLabels", "RETURN labels(nodes(p)[0]), labels(nodes(p)[1])", R"([[[],["N"]]])"},
        IdentityCase{"NodeProperties", "RETURN nodes(p)[0].name, nodes(p)[1].name, keys(nodes(p)[0])",
                     R"([[null,"b",[]]])"},
        IdentityCase{"Length", "RETURN length(p), size(nodes(p))", "[[1,2]]"},
        IdentityCase{"NodeEquality", "RETURN nodes(p)[0] = x, nodes(p)[1] = x", "[[false,false]]"},
        IdentityCase{"DistinctNodes", "UNWIND nodes(p) + [x] AS v RETURN count(DISTINCT v)", "[[3]]"},
        IdentityCase{"ComprehensionMapping", "RETURN [v IN nodes(p) | v.name], [v IN nodes(p) | labels(v)]",
                     R"([[[null,"b"],[[],["N"]]]])"},
        IdentityCase{"ComprehensionFilter",
                     "RETURN size([v IN nodes(p) WHERE v:X]), [v IN nodes(p) WHERE v.name IS NULL | 1]", "[[0,[1]]]"},
        IdentityCase{"ComprehensionElements", "RETURN [v IN nodes(p)][0] = x, labels([v IN nodes(p)][0])",
                     "[[false,[]]]"},
        IdentityCase{"ThroughALaterWith", "WITH p WITH p RETURN [v IN nodes(p) | v.name]", R"([[[null,"b"]]])"}),
    [](const auto& info) { return info.param.name; });

// The deleted node of a path is its identity only, as a stale node binding is.
TEST(APathThroughADeletedNode, ReturnsTheDeletedNodeAsItsIdentityOnly) {
  EXPECT_EQ(rows_of(std::string(kPathSlotReused) + "RETURN nodes(p)[0], elementId(nodes(p)[0]) = elementId(x)"),
            R"([[{"id":0,"labels":[],"properties":{}},true]])");
}

// Deleting the path again must not delete the node that took the slot of the path's deleted node.
TEST(APathThroughADeletedNode, DeletedAgainLeavesTheSlotsNewcomerAlone) {
  dir_graph::DirGraph graph = identified_pair_and_lone_node();
  const auto deleted = execute_mut(graph,
                                   "MATCH p = (c:N {name: 'c'}) DELETE c CREATE (x:X {name: 'new'}) "
                                   "WITH p, x DELETE p RETURN elementId(nodes(p)[0]) = elementId(x), x.name",
                                   ExecuteOptions{});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message();
  EXPECT_EQ(rows_json(*deleted), R"([[true,"new"]])");
  const auto left = execute_mut(graph, "MATCH (x:X) RETURN x.name", ExecuteOptions{});
  ASSERT_TRUE(left.has_value()) << left.error().message();
  EXPECT_EQ(rows_json(*left), R"([["new"]])");
}

// Deleting a path value that holds the deleted node must not delete the node that took its slot.
TEST(APathThroughADeletedNode, DeletedAsAValueLeavesTheSlotsNewcomerAlone) {
  EXPECT_EQ(rows_of("MATCH p = (c:N {name: 'c'}) DELETE c CREATE (x:X {name: 'new'}) WITH [p] AS held, x "
                    "DELETE held WITH x MATCH (k:X) RETURN elementId(k) = elementId(x), k.name"),
            R"([[true,"new"]])");
}

// Values of c taken while c lived: in a list made by collect, in a map and in a path. Both forms then bind
// x (created, named 'new'); only the first lets x take c's slot.
constexpr std::string_view kTakenBeforeSlotReused =
    "MATCH p = (n:N {name: 'c'}) WITH n, collect(n) AS l, {node: n} AS held, [p] AS ps "
    "DELETE n CREATE (x:N {name: 'new'}) WITH l, held, ps, x ";
constexpr std::string_view kTakenBeforeSlotFresh =
    "CREATE (x:N {name: 'new'}) WITH x MATCH p = (n:N {name: 'c'}) WITH x, n, collect(n) AS l, {node: n} AS held, "
    "[p] AS ps DELETE n WITH l, held, ps, x ";

// Writes through such a value are refused: where a node of the same type took the slot, as writes through
// the deleted node's binding are; where the slot is vacant, as a value of a vacant slot is.
struct TakenBeforeCase {
  std::string name;
  std::string reads;         // the rest of the statement after either prefix
  std::string reused_rows;   // after kTakenBeforeSlotReused
  std::string fresh_rows;    // after kTakenBeforeSlotFresh
};
void PrintTo(const TakenBeforeCase& c, std::ostream* os) { *os << c.name; }

class AValueTakenBeforeItsNodesDeletion : public ::testing::TestWithParam<TakenBeforeCase> {};

TEST_P(AValueTakenBeforeItsNodesDeletion, NamesTheDeletedNodeNotTheSlotsNewcomer) {
  const TakenBeforeCase& c = GetParam();
  EXPECT_EQ(rows_of(std::string(kTakenBeforeSlotReused) + c.reads), c.reused_rows) << "slot reused";
  EXPECT_EQ(rows_of(std::string(kTakenBeforeSlotFresh) + c.reads), c.fresh_rows) << "fresh slot";
}

std::string deleted_earlier(std::string_view clause) {
  return "error: Cypher execution error: " + std::string(clause) +
         " cannot write 'v': its node was deleted earlier in this statement";
}

const std::string kVacant = "error: Cypher execution error: Node value 'v' no longer exists in this graph";

TEST_P(AValueTakenBeforeItsNodesDeletion, NamesTheDeletedNodeAlikeOnADiskRoot) {
  for (const std::string_view prefix : {kTakenBeforeSlotReused, kTakenBeforeSlotFresh}) {
    SCOPED_TRACE(prefix);
    tessel::testing::expect_disk_write_as_in_memory(identified_pair_and_lone_node(),
                                                    std::string(prefix) + GetParam().reads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachPlaceAValueLives, AValueTakenBeforeItsNodesDeletion,
    ::testing::Values(
        TakenBeforeCase{"SetThroughACollectedValue", "UNWIND l AS v SET v.p = 1 RETURN x.p", deleted_earlier("SET"),
                        kVacant},
        TakenBeforeCase{"SetLabelThroughAMapEntry", "WITH x, held.node AS v SET v:Gone RETURN labels(x)",
                        deleted_earlier("SET"), kVacant},
        TakenBeforeCase{"RemoveThroughAPathNode", "WITH x, nodes(ps[0])[0] AS v REMOVE v.name RETURN x.name",
                        deleted_earlier("REMOVE"), kVacant},
        TakenBeforeCase{"CreateARelationshipFromAListElement",
                        "UNWIND l AS v CREATE (v)-[:R]->(x) WITH x MATCH (x)<-[:R]-(k) RETURN count(k)",
                        deleted_earlier("CREATE"), kVacant},
        TakenBeforeCase{"DeleteAListElement",
                        "UNWIND l AS v DETACH DELETE v WITH x MATCH (k:N) RETURN x.name, count(k)", R"([["new",3]])",
                        R"([["new",3]])"},
        TakenBeforeCase{"ReadsAsTheDeletedNode",
                        "RETURN labels(l[0]), l[0].name, held.node.name, nodes(ps[0])[0].name, l[0] = x",
                        R"([[["N"],null,null,null,false]])", R"([[["N"],null,null,null,false]])"},
        TakenBeforeCase{"ReadAfterAWriteBeside", "SET x.p = 1 WITH l, x RETURN l[0].name, x.name, x.p",
                        R"([[null,"new",1]])", R"([[null,"new",1]])"}),
    [](const auto& info) { return info.param.name; });

// The slot of a deleted node taken by a node of another type: the value names the type it had.
TEST(AValueTakenBeforeItsNodesDeletion, WhoseSlotHoldsAnotherTypeNamesBoth) {
  EXPECT_EQ(rows_of("MATCH (n:N {name: 'c'}) WITH n, [n] AS l DELETE n CREATE (x:X {name: 'new'}) "
                    "WITH l, x UNWIND l AS v SET v.p = 1 RETURN x.p"),
            "error: Cypher execution error: "
            "Node value 'v' no longer occupies the storage slot it names (expected :N, found :X)");
}

// A node reference (startNode) names its slot only: it is refused whatever node took the slot.
// Only what the statement deleted reads as deleted: a node value without properties from elsewhere (here a
// parameter) still names the node in its slot, in a statement that deleted another node.
TEST(AValueTakenBeforeItsNodesDeletion, OnlyWhenItsOwnSlotLostANode) {
  dir_graph::DirGraph graph = identified_pair_and_lone_node();
  const auto found = execute_mut(graph, "MATCH (c:N {name: 'c'}) RETURN c", ExecuteOptions{});
  ASSERT_TRUE(found.has_value()) << found.error().message();
  datatypes::NodeValue bare = found->rows.at(0).at(0).as_node();
  bare.properties = datatypes::PropMap();
  const param::QueryParams params{{"c", datatypes::Value::node(std::move(bare))}};
  ExecuteOptions options;
  options.params = &params;
  const struct {
    std::string statement;
    std::string rows;
  } steps[] = {
      {"MATCH (a:N {name: 'a'}) DETACH DELETE a WITH $c AS v SET v.p = 1 RETURN v.name, v.p", R"([["c",1]])"},
      {"MATCH (b:N {name: 'b'}) DELETE b WITH $c AS v DELETE v RETURN count(*)", "[[1]]"},
      {"MATCH (n) RETURN count(n)", "[[0]]"},
  };
  for (const auto& step : steps) {
    const auto result = execute_mut(graph, step.statement, options);
    ASSERT_TRUE(result.has_value()) << step.statement << ": " << result.error().message();
    EXPECT_EQ(rows_json(*result), step.rows) << step.statement;
  }
}

TEST(AValueTakenBeforeItsNodesDeletion, AsANodeReferenceIsRefusedToo) {
  EXPECT_EQ(rows_of("MATCH (a:N {name: 'a'})-[r:R]->() WITH a, startNode(r) AS s DETACH DELETE a "
                    "CREATE (x:N {name: 'new'}) WITH s, x SET s.p = 1 RETURN x.p"),
            "error: Cypher execution error: SET cannot write 's': its node was deleted earlier in this statement");
  EXPECT_EQ(rows_of("MATCH (a:N {name: 'a'})-[r:R]->() WITH a, startNode(r) AS s DETACH DELETE a "
                    "CREATE (x:X {name: 'new'}) WITH s, x SET s.p = 1 RETURN x.p"),
            "error: Cypher execution error: "
            "Node value 's' no longer occupies the storage slot it names (expected :N, found :X)");
  EXPECT_EQ(rows_of("CREATE (x:N {name: 'new'}) WITH x MATCH (a:N {name: 'a'})-[r:R]->() "
                    "WITH x, a, startNode(r) AS s DETACH DELETE a WITH s, x SET s.p = 1 RETURN x.p"),
            "error: Cypher execution error: Node value 's' no longer exists in this graph");
}

// A FOREACH body that deletes: the rows and list elements still waiting, and the rows that go on after it,
// hold values taken before the deletion; the body's CREATE takes the freed slot.
struct ForeachCase {
  std::string name;
  std::string statement;
  std::string rows;
};
void PrintTo(const ForeachCase& c, std::ostream* os) { *os << c.name; }

class AForeachThatDeletes : public ::testing::TestWithParam<ForeachCase> {};

TEST_P(AForeachThatDeletes, LeavesNoValueNamingTheSlotsNewcomer) {
  EXPECT_EQ(rows_of(GetParam().statement), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    EachValueItHolds, AForeachThatDeletes,
    ::testing::Values(
        ForeachCase{"ALaterElement",
                    "MATCH (n:N {name: 'c'}) FOREACH (v IN [n, n] | SET v.p = 1 DETACH DELETE v "
                    "CREATE (:N {name: 'new'}))",
                    "error: Cypher execution error: "
                    "SET cannot write 'v': its node was deleted earlier in this statement"},
        ForeachCase{"ALaterRow",
                    "MATCH (n:N {name: 'c'}) UNWIND [1, 2] AS i WITH i, [n] AS l "
                    "FOREACH (v IN l | SET v.p = i DETACH DELETE v CREATE (:N {name: 'new'}))",
                    "error: Cypher execution error: "
                    "SET cannot write 'v': its node was deleted earlier in this statement"},
        ForeachCase{"TheRowOfAnEnclosingForeach",
                    "MATCH (n:N {name: 'c'}) WITH [n] AS l FOREACH (i IN [1, 2] | "
                    "FOREACH (v IN l | SET v.p = i DETACH DELETE v) CREATE (:N {name: 'new'}))",
                    "error: Cypher execution error: "
                    "SET cannot write 'v': its node was deleted earlier in this statement"},
        ForeachCase{"TheRowsAfterIt",
                    "MATCH (n:N {name: 'c'}) WITH [n] AS l FOREACH (v IN l | DETACH DELETE v) "
                    "CREATE (x:N {name: 'new'}) WITH l, x UNWIND l AS v SET v.p = 1 RETURN x.p",
                    "error: Cypher execution error: "
                    "SET cannot write 'v': its node was deleted earlier in this statement"},
        ForeachCase{"ARelationshipValueInTheRowsAfterIt",
                    "MATCH (a:N {name: 'a'})-[r:R]->(b) WITH a, b, [r] AS l FOREACH (v IN l | DELETE v) "
                    "CREATE (a)-[x:R]->(b) WITH l, x RETURN l[0] = x, elementId(l[0]) = elementId(x)",
                    "[[false,true]]"},
        ForeachCase{"NothingWhenItDeletesNothing",
                    "MATCH (n:N {name: 'c'}) WITH [n] AS l FOREACH (v IN l | SET v.p = 1) "
                    "WITH l UNWIND l AS v SET v.q = 2 RETURN v.name, v.q",
                    R"([["c",2]])"}),
    [](const auto& info) { return info.param.name; });

// Relationship values taken while r (a -R-> b) lived; x is a relationship created between the same nodes
// with the same type and no properties, in r's slot in the first form only.
constexpr std::string_view kRelationshipSlotReused =
    "MATCH (a:N {name: 'a'})-[r:R]->(b) WITH a, b, r, [r] AS l DELETE r CREATE (a)-[x:R]->(b) WITH l, x ";
constexpr std::string_view kRelationshipSlotFresh =
    "MATCH (a:N {name: 'a'})-[r:R]->(b) CREATE (a)-[x:R]->(b) WITH a, b, r, x, [r] AS l DELETE r WITH l, x ";

class ADeletedRelationshipAndItsSlotsNewcomer : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ADeletedRelationshipAndItsSlotsNewcomer, AreTwoRelationshipsWhetherOrNotTheSlotWasReused) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(rows_of(std::string(kRelationshipSlotReused) + c.reads), c.rows) << "slot reused";
  EXPECT_EQ(rows_of(std::string(kRelationshipSlotFresh) + c.reads), c.rows) << "fresh slot";
}

INSTANTIATE_TEST_SUITE_P(
    EachIdentityUse, ADeletedRelationshipAndItsSlotsNewcomer,
    ::testing::Values(
        IdentityCase{"Equality", "RETURN l[0] = x, l[0] <> x", "[[false,true]]"},
        IdentityCase{"CountDistinct", "UNWIND l + [x, x] AS v RETURN count(DISTINCT v), count(v)", "[[2,3]]"},
        IdentityCase{"WithDistinct", "UNWIND l + [x, x] AS v WITH DISTINCT v RETURN count(*)", "[[2]]"},
        IdentityCase{"Grouping", "UNWIND l + [x, x] AS v WITH v, count(*) AS c RETURN c ORDER BY c", "[[1],[2]]"},
        IdentityCase{"Union", "CALL { WITH l RETURN l[0] AS v UNION WITH x RETURN x AS v } RETURN count(*)", "[[2]]"},
        IdentityCase{"MembershipAndType", "RETURN l[0] IN [x], type(l[0]), type(x)", R"([[false,"R","R"]])"}),
    [](const auto& info) { return info.param.name; });

// Every relationship case above relies on the newcomer taking the deleted relationship's slot in the first
// form only.
TEST(ADeletedRelationshipAndItsSlotsNewcomer, ShareASlotOnlyWhenTheDeletionCameFirst) {
  EXPECT_EQ(rows_of(std::string(kRelationshipSlotReused) + "RETURN elementId(l[0]) = elementId(x)"), "[[true]]");
  EXPECT_EQ(rows_of(std::string(kRelationshipSlotFresh) + "RETURN elementId(l[0]) = elementId(x)"), "[[false]]");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
