/*
 * Runs single Cypher statements that delete, create and then write again, and checks which of the
 * later writes are refused and which go through. Two parameterized suites share one starting
 * graph, built anew for each test. The first expects an exact error and unchanged storage, the
 * second expects result rows and mutation counters. Each suite runs its whole table twice, once in
 * memory through execute_mut and once through the helper that compares a disk root with the
 * in-memory run. Adding a row to a table therefore adds two tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "write_test_support.hpp"

// Write clauses find their entities through the row: bindings and projected values that an earlier clause
// of the same statement deleted, or whose storage slot a later CREATE filled again, must be refused, never
// written or deleted through to the slot's newcomer.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using statement::MutationStats;
using tessel::testing::rows_json;
using testing::picture;
using testing::RefusalCase;

// a -R-> b, and a lone c.
dir_graph::DirGraph weighted_pair_and_lone_node() {
  // The cases rely on this shape. Node c has no relationships, so a plain DELETE removes it, while
  // a needs DETACH DELETE because of its edge. The edge starts with w: 1, so a case that adds v: 6
  // through += can expect [1,6] and show that the old property survived.
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph, "CREATE (:N {name: 'a'})-[:R {w: 1}]->(:N {name: 'b'}), (:N {name: 'c'})", ExecuteOptions{});
  // EXPECT rather than ASSERT, because the fatal macros need a function returning void. The error
  // is read only when the check fails, since the streamed message is not evaluated otherwise.
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

// Both TEST_P bodies below draw on this fixture, so they see the same list of refusals.
class StaleWriteTargets : public ::testing::TestWithParam<RefusalCase> {};

// The refused clause is often not the first one. In "DELETE r CREATE (a)-[:S]->(b) DELETE r" the
// first two clauses are valid, and only the last is refused. The comparison of pictures then
// demands that the earlier deletion and creation leave no trace either.
TEST_P(StaleWriteTargets, AreRefusedAndLeaveTheGraphAsItWas) {
  const RefusalCase& c = GetParam();
  dir_graph::DirGraph graph = weighted_pair_and_lone_node();
  // Taken as text before the statement runs, so later changes to the graph cannot alter it.
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  // Fatal, because the next check reads error(), which a successful result does not have.
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  // The table holds messages without this prefix, whereas the values in kDiskOnlyStaleRefusals
  // carry it in full. The match is exact, so changing a message's wording means changing its rows
  // here.
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.message);
  EXPECT_EQ(picture(graph), before);
}

// A disk root never hands a removed edge's slot out again, so the path's relationship is still absent (not
// replaced by a newcomer) when the path is deleted the second time.
const std::map<std::string, std::string> kDiskOnlyStaleRefusals{
    {"DeleteOfAPathWhoseSlotWasReused", "Cypher execution error: Relationship in 'p' no longer exists"}};

// Passes the statement but not the table's message, which the in-memory test above checks. Only a
// case listed in kDiskOnlyStaleRefusals supplies an expected text of its own.
TEST_P(StaleWriteTargets, AreRefusedAlikeOnADiskRoot) {
  // The lookup goes by case name. Renaming a case without renaming its map key drops the override
  // quietly, and the disk run is then no longer given its separate message.
  const auto disk_only = kDiskOnlyStaleRefusals.find(GetParam().name);
  tessel::testing::expect_disk_write_as_in_memory(
      weighted_pair_and_lone_node(), GetParam().statement, ExecuteOptions{}, std::nullopt,
      disk_only == kDiskOnlyStaleRefusals.end() ? std::nullopt : std::optional<std::string>(disk_only->second));
}

// The message depends on how the variable got its entity. A plain alias (WITH n AS m) still counts
// as a binding and gives "SET cannot write 'm'", while [n][0] yields a projected value and gives
// "Node value 'm'". With a value, an empty slot reads as "no longer exists", and a slot refilled
// by :Other reads as expected :N, found :Other. The cases near the end fail on the kind of target
// instead, and many of them first make a valid SET such as r.w = 5, which must be undone. Names
// become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, StaleWriteTargets,
    ::testing::Values(
        RefusalCase{"DeleteTwiceThroughOneBinding", "MATCH ()-[r:R]->() DELETE r DELETE r",
                    "Relationship 'r' is stale after its storage slot was reused"},
        RefusalCase{"DeleteAfterTheSlotWasReused",
                    "MATCH (a)-[r:R]->(b) DELETE r CREATE (a)-[:S]->(b) DELETE r",
                    "Relationship 'r' is stale after its storage slot was reused"},
        RefusalCase{"DeleteOfAProjectedValueAfterItsDeletion",
                    "MATCH ()-[r:R]->() WITH r AS x DELETE x WITH x DELETE x",
                    "Relationship 'x' is stale after its storage slot was reused"},
        RefusalCase{"DeleteOfAPathWhoseRelationshipIsGone",
                    "MATCH p = (a {name: 'a'})-[:R]->() DETACH DELETE a DELETE p",
                    "Relationship in 'p' no longer exists"},
        RefusalCase{"DeleteOfAPathWhoseSlotWasReused",
                    "MATCH p = (a {name: 'a'})-[:R]->(b) DELETE p CREATE (:N)-[:S]->(:N) DELETE p",
                    "Relationship 'p' is stale after its storage slot was reused"},
        RefusalCase{"SetOnADeletedRelationship", "MATCH ()-[r:R]->() DELETE r SET r.w = 2",
                    "Relationship 'r' is stale after its storage slot was reused"},
        RefusalCase{"SetOnARelationshipWhoseSlotWasReused",
                    "MATCH (a)-[r:R]->(b) DELETE r CREATE (a)-[:S]->(b) SET r.w = 2",
                    "Relationship 'r' is stale after its storage slot was reused"},
        RefusalCase{"SetMapOnARelationshipDetachedWithItsNode",
                    "MATCH (a {name: 'a'})-[r:R]->() DETACH DELETE a SET r += {w: 2}",
                    "Relationship 'r' is stale after its storage slot was reused"},
        RefusalCase{"SetOnAProjectedRelationshipValueAfterItsDeletion",
                    "MATCH ()-[r:R]->() WITH r AS x DELETE x SET x.w = 2",
                    "Relationship 'x' is stale after its storage slot was reused"},
        RefusalCase{"RemoveOnADeletedRelationship", "MATCH ()-[r:R]->() DELETE r REMOVE r.w",
                    "Relationship 'r' is stale after its storage slot was reused"},
        // A projected value that holds no node, relationship or path has nothing to delete.
        RefusalCase{"DeleteOfAProjectedScalar", "MATCH (n {name: 'c'}) WITH n, 1 AS k DELETE k",
                    "DELETE k expects a node, relationship or path, got Int64"},
        RefusalCase{"SetOnAProjectedNodeValueAfterItsDeletion",
                    "MATCH (n {name: 'c'}) WITH [n][0] AS m DELETE m SET m.x = 1",
                    "Node value 'm' no longer exists in this graph"},
        RefusalCase{"SetOnAProjectedNodeValueWhoseSlotHoldsAnotherType",
                    "MATCH (n {name: 'c'}) WITH [n][0] AS m DELETE m CREATE (:Other) SET m.x = 1",
                    "Node value 'm' no longer occupies the storage slot it names (expected :N, found :Other)"},
        RefusalCase{"RemoveLabelOfAProjectedNodeValueAfterItsDeletion",
                    "MATCH (n {name: 'c'}) WITH [n][0] AS m DELETE m REMOVE m:N",
                    "Node value 'm' no longer exists in this graph"},
        RefusalCase{"SetThroughANodeBindingWhoseSlotWasReused",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) SET n.x = 1",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetMapThroughANodeBindingWhoseSlotWasReused",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) SET n += {x: 1}",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetLabelThroughANodeBindingWhoseSlotWasReused",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) SET n:X",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"RemoveThroughANodeBindingWhoseSlotWasReused",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) REMOVE n.name",
                    "REMOVE cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetAfterDetachDeleteAndReuse",
                    "MATCH (n {name: 'a'}) DETACH DELETE n CREATE (:N {name: 'd'}) SET n.x = 1",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetAfterADeleteInsideForeach",
                    "MATCH (n {name: 'c'}) FOREACH (i IN [1] | DELETE n) CREATE (:N {name: 'd'}) SET n.x = 1",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetInsideTheForeachThatDeletedAndCreated",
                    "MATCH (n {name: 'c'}) FOREACH (i IN [1] | DELETE n CREATE (:N {name: 'd'}) SET n.x = 1)",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetAfterAMergeTookTheSlot",
                    "MATCH (n {name: 'c'}) DELETE n MERGE (:N {name: 'd'}) SET n.x = 1",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetThroughAnAliasOfTheOldBinding",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) WITH n AS m SET m.x = 1",
                    "SET cannot write 'm': its node was deleted earlier in this statement"},
        RefusalCase{"SetThroughAGroupingKeyOfTheOldBinding",
                    "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) WITH n, count(*) AS k SET n.x = k",
                    "SET cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"RelationshipCreatedFromTheOldBinding",
                    "MATCH (n {name: 'c'}), (a {name: 'a'}) DELETE n CREATE (:N {name: 'd'}) CREATE (a)-[:T]->(n)",
                    "CREATE cannot write 'n': its node was deleted earlier in this statement"},
        RefusalCase{"SetLabelOnARelationshipBinding", "MATCH ()-[r:R]->() SET r.w = 5, r:X",
                    "Variable 'r' not bound to a node in SET"},
        RefusalCase{"SetLabelOnAProjectedRelationship", "MATCH ()-[r:R]->() SET r.w = 5 WITH r AS x SET x:X",
                    "Variable 'x' holds a relationship, not a node"},
        RefusalCase{"RemoveLabelOnARelationshipBinding", "MATCH ()-[r:R]->() SET r.w = 5 REMOVE r:X",
                    "Variable 'r' not bound to a node in REMOVE"},
        RefusalCase{"SetPropertyOnAPath", "MATCH p = ()-[:R]->() SET p.x = 1",
                    "Variable 'p' not bound to a node in SET"},
        RefusalCase{"SetPropertyOnAScalar", "MATCH (n {name: 'c'}) SET n.x = 1 WITH n, 1 AS k SET k.x = 1",
                    "Variable 'k' not bound to a node in SET"},
        RefusalCase{"SetMapOnAScalar", "MATCH (n {name: 'c'}) SET n.x = 1 WITH n, 1 AS k SET k += {x: 1}",
                    "Variable 'k' is not bound in SET"}),
    [](const auto& info) { return info.param.name; });

// A statement that must succeed, with everything it should report.
struct SequenceCase {
  std::string name;
  std::string statement;
  // The result as JSON text: the outer list holds rows, each inner list one row's columns. A
  // statement without RETURN gives "[]", which differs from [[null]], one row holding a null.
  std::string rows;
  // Compared as a whole, so a counter that moves unexpectedly fails the case too. Members left out
  // of an initializer keep their defaults.
  MutationStats counters;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SequenceCase. Failures then show the case name instead of a dump of the object.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class CurrentWriteTargets : public ::testing::TestWithParam<SequenceCase> {};

// Checks rows and counters separately because either can be right alone: a deletion counted three
// times would still return no rows.
TEST_P(CurrentWriteTargets, AreWrittenAndShowTheWrittenState) {
  const SequenceCase& c = GetParam();
  dir_graph::DirGraph graph = weighted_pair_and_lone_node();
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  // Fatal, since the checks below dereference the result.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), c.rows);
  EXPECT_EQ(result->counters, c.counters);
}

// Hands over neither rows nor counters; those expectations are checked in the test above, and this
// one asks for agreement between the two kinds of storage.
TEST_P(CurrentWriteTargets, AreWrittenAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(weighted_pair_and_lone_node(), GetParam().statement);
}

// The counters follow entities, not mentions. Three UNWIND rows with "DELETE r, r" name one
// relationship six times, yet relationships_deleted is 1. In the case that deletes c and then
// detaches a, nodes_deleted is 2 and relationships_deleted is 1, for the R edge that went with a.
// Adding a label counts under properties_set, so "SET m.x = 3, m:Seen" gives 2. Deleting through
// an old node binding is accepted and does nothing, leaving a, b and d, whereas a second DELETE of
// a relationship is refused in the table above. Writes to a null projection are skipped and count
// nothing.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, CurrentWriteTargets,
    ::testing::Values(
        SequenceCase{"ARelationshipCreatedInAReusedSlotIsWritable",
                     "MATCH (a)-[r:R]->(b) DELETE r CREATE (a)-[s:S]->(b) SET s.w = 7 RETURN type(s), s.w",
                     R"([["S",7]])",
                     MutationStats{.relationships_created = 1, .properties_set = 1, .relationships_deleted = 1}},
        SequenceCase{"AMatchAfterTheReuseBindsTheNewcomer",
                     "MATCH (a)-[r:R]->(b) DELETE r CREATE (a)-[:S]->(b) WITH a MATCH (a)-[t]->() SET t.w = 8 "
                     "DELETE t RETURN count(*)",
                     R"([[1]])",
                     MutationStats{.relationships_created = 1, .properties_set = 1, .relationships_deleted = 2}},
        SequenceCase{"ManyRowsNamingOneRelationshipDeleteItOnce",
                     "MATCH (a)-[r:R]->(b) UNWIND [1, 2, 3] AS i DELETE r, r", "[]",
                     MutationStats{.relationships_deleted = 1}},
        SequenceCase{"ACollectedListOfRelationshipsIsDeleted",
                     "MATCH ()-[r:R]->() WITH collect(r) AS rs DELETE rs", "[]",
                     MutationStats{.relationships_deleted = 1}},
        // A relationship reached from its end node (written backwards, undirected, or walked from a labelled
        // end the planner starts at) is the same relationship to every write clause.
        SequenceCase{"SetOnARelationshipWalkedFromItsLabelledEnd",
                     "MATCH ()-[r:R]->(b:N {name: 'b'}) SET r.w = 4 RETURN r.w", R"([[4]])",
                     MutationStats{.properties_set = 1}},
        SequenceCase{"SetOnARelationshipWrittenBackwards", "MATCH (b {name: 'b'})<-[r:R]-() SET r.w = 5 RETURN r.w",
                     R"([[5]])", MutationStats{.properties_set = 1}},
        SequenceCase{"SetMapOnAnUndirectedRelationship",
                     "MATCH (b {name: 'b'})-[r:R]-() SET r += {v: 6} RETURN r.w, r.v", R"([[1,6]])",
                     MutationStats{.properties_set = 1}},
        SequenceCase{"RemoveOnARelationshipWrittenBackwards", "MATCH (b {name: 'b'})<-[r:R]-() REMOVE r.w RETURN r.w",
                     R"([[null]])", MutationStats{.properties_removed = 1}},
        SequenceCase{"DeleteOfARelationshipWrittenBackwards", "MATCH (b {name: 'b'})<-[r:R]-() DELETE r", "[]",
                     MutationStats{.relationships_deleted = 1}},
        SequenceCase{"AProjectedRelationshipShowsItsWrite",
                     "MATCH ()-[r:R]->() WITH r, r AS x SET x.w = 2 RETURN x.w, r.w", R"([[2,2]])",
                     MutationStats{.properties_set = 1}},
        SequenceCase{"AProjectedNodeShowsItsWrite",
                     "MATCH (n {name: 'c'}) WITH n AS m SET m.x = 3, m:Seen RETURN m.x, labels(m)",
                     R"([[3,["N","Seen"]]])", MutationStats{.properties_set = 2}},
        SequenceCase{"ADeleteThroughTheOldBindingLeavesTheNewcomer",
                     "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) DELETE n WITH count(*) AS k "
                     "MATCH (m:N) RETURN m.name ORDER BY m.name",
                     R"([["a"],["b"],["d"]])",
                     MutationStats{.nodes_created = 1, .nodes_deleted = 1}},
        SequenceCase{"ALabelTestThroughTheOldBindingIsFalse",
                     "MATCH (n {name: 'c'}) DELETE n CREATE (m:N {name: 'd'}) RETURN n:N, m.name",
                     R"([[false,"d"]])",
                     MutationStats{.nodes_created = 1, .nodes_deleted = 1}},
        SequenceCase{"TheNewcomerInTheSlotIsWritable",
                     "MATCH (n {name: 'c'}) DELETE n CREATE (m:N {name: 'd'}) SET m.x = 1 RETURN m.x",
                     R"([[1]])",
                     MutationStats{.nodes_created = 1, .properties_set = 1, .nodes_deleted = 1}},
        SequenceCase{"AMatchAfterTheReuseBindsTheNewNode",
                     "MATCH (n {name: 'c'}) DELETE n CREATE (:N {name: 'd'}) WITH count(*) AS k "
                     "MATCH (m {name: 'd'}) SET m.x = 2 RETURN m.x",
                     R"([[2]])",
                     MutationStats{.nodes_created = 1, .properties_set = 1, .nodes_deleted = 1}},
        SequenceCase{"ANewcomerBoundBeforeALaterDeletionStaysWritable",
                     "MATCH (n {name: 'c'}) DELETE n CREATE (m:N {name: 'd'}) WITH m "
                     "MATCH (x {name: 'a'}) DETACH DELETE x SET m.x = 3 RETURN m.x",
                     R"([[3]])",
                     MutationStats{.nodes_created = 1, .properties_set = 1, .nodes_deleted = 2,
                                   .relationships_deleted = 1}},
        SequenceCase{"ANullProjectionIsSkipped",
                     "OPTIONAL MATCH (n:Nobody) WITH n AS m SET m.x = 1, m += {y: 2}, m:L REMOVE m.x, m:L "
                     "RETURN m",
                     R"([[null]])", MutationStats{}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
