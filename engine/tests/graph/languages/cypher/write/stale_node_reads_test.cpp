#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"

// A node binding that lives through the deletion of its node reads as that deleted node: no labels, no
// relationships, only its identity; a read of one of its properties fails, since the node holds none any more. The cases delete a node and create another in the same
// statement, which takes the freed storage slot, so a read that still went through the slot would show the
// newcomer's labels, properties or relationships instead.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using tessel::testing::rows_json;

// a -R-> b, and a lone c; a and c carry ids of their own.
dir_graph::DirGraph partly_identified_pair_and_lone_node() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph, "CREATE (:N {id: 'a-id', name: 'a', x: 7})-[:R]->(:N {name: 'b'}), (:N {id: 'c-id', name: 'c'})", ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  return graph;
}

// Deletes a (with its relationship) and creates m, which takes a's slot, with a label, properties and an
// outgoing relationship of its own.
constexpr std::string_view kDeleteThenCreate =
    "MATCH (n:N {name: 'a'}) DETACH DELETE n CREATE (m:M {name: 'new', x: 1})-[:S]->(:M {name: 'peer'}) ";

struct ReadCase {
  std::string name;
  std::string reads;  // the rest of the statement after kDeleteThenCreate
  std::string rows;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadsThroughADeletedNodeBinding : public ::testing::TestWithParam<ReadCase> {};

// The rows, or "error: " and the statement's error.
std::string outcome_of(dir_graph::DirGraph& graph, const std::string& statement) {
  const auto result = execute_mut(graph, statement, ExecuteOptions{});
  return result ? rows_json(*result) : "error: " + result.error().message();
}

constexpr std::string_view kNameOfDeleted =
    "error: Cypher execution error: Cannot read property 'name' of a node deleted earlier in this statement";

TEST_P(ReadsThroughADeletedNodeBinding, SeeTheDeletedNodeNotTheSlotsNewcomer) {
  const ReadCase& c = GetParam();
  dir_graph::DirGraph graph = partly_identified_pair_and_lone_node();
  EXPECT_EQ(outcome_of(graph, std::string(kDeleteThenCreate) + c.reads), c.rows);
}

TEST_P(ReadsThroughADeletedNodeBinding, SeeTheDeletedNodeAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(partly_identified_pair_and_lone_node(),
                                                  std::string(kDeleteThenCreate) + GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    EachReadPath, ReadsThroughADeletedNodeBinding,
    ::testing::Values(
        // Every other case relies on the newcomer sitting in the deleted node's slot.
        ReadCase{"TheNewcomerTookTheSlot", "RETURN elementId(n) = elementId(m)", "[[true]]"},
        ReadCase{"PropertyReads", "RETURN n.name, n.x, m.name", std::string(kNameOfDeleted)},
        ReadCase{"DynamicPropertyRead", "RETURN n['name']", "[[null]]"},
        ReadCase{"Labels", "RETURN labels(n), labels(m)", R"([[[],["M"]]])"},
        ReadCase{"LabelTests", "RETURN n:M, n:N, m:M", "[[false,false,true]]"},
        ReadCase{"LabelTestInWhere", "WITH n, m WHERE n:M RETURN count(*)", "[[0]]"},
        ReadCase{"KeysAndProperties", "RETURN keys(n), properties(n)", "[[[],{}]]"},
        ReadCase{"MapProjection", "RETURN n {.name, .x}", "[[null]]"},
        ReadCase{"IdentityIsTheDeletedNodes", "RETURN elementId(n) = elementId(m), id(n), id(n) = id(m)",
                 R"([[true,"a-id",false]])"},
        ReadCase{"IdentityInALaterWith", "WITH n WITH n RETURN id(n), elementId(n) IS NULL", R"([["a-id",false]])"},
        ReadCase{"CollectKeepsTheBindingAsItsIdentityOnly",
                 "RETURN size(collect(n)), [x IN collect(n) | labels(x)], [x IN collect(n) | x.name]",
                 "[[1,[[]],[null]]]"},
        ReadCase{"TheNodeItselfIsItsIdentityOnly", "RETURN n, collect(n)",
                 R"([[{"id":0,"labels":[],"properties":{}},[{"id":0,"labels":[],"properties":{}}]]])"},
        ReadCase{"CountsSeeTheBinding", "RETURN count(n), count(DISTINCT n)", "[[1,1]]"},
        ReadCase{"CountsOfItsProperties", "RETURN count(n), count(n.name), count(DISTINCT n.x)",
                 std::string(kNameOfDeleted)},
        ReadCase{"GroupingByAPropertyOfTheBinding", "RETURN n.name AS key, count(*) AS rows",
                 std::string(kNameOfDeleted)},
        ReadCase{"GroupingByTwoKeys", "RETURN labels(n) AS key, m.name AS other, count(*) AS rows",
                 R"([[[],"new",1]])"},
        ReadCase{"AMatchAnchoredOnTheBinding", "WITH n MATCH (n)-[r]->(x) RETURN count(r)", "[[0]]"},
        ReadCase{"AnOptionalMatchAnchoredOnTheBinding", "WITH n OPTIONAL MATCH (n)-[r]->(x) RETURN r, x",
                 "[[null,null]]"},
        ReadCase{"AMatchEndingAtTheBinding", "WITH n MATCH (x)-[r]->(n) RETURN count(r)", "[[0]]"},
        ReadCase{"ALabelledMatchOfTheBinding", "WITH n MATCH (n:M) RETURN count(*)", "[[0]]"},
        ReadCase{"PatternPredicatesAndCounts",
                 "RETURN exists((n)-->()), COUNT { (n)-->() }, size([(n)-->(x) | x])", "[[false,0,0]]"},
        ReadCase{"Degree", "RETURN degree(n), outDegree(n)", "[[null,null]]"},
        ReadCase{"ReadsInALaterWith", "WITH n, m WITH n, m RETURN labels(n), n:M, m.name", R"([[[],false,"new"]])"},
        ReadCase{"PropertyReadsInALaterWith", "WITH n, m WITH n, m RETURN m.name, n.name", std::string(kNameOfDeleted)},
        ReadCase{"ReadsThroughAnAlias", "WITH n AS old RETURN labels(old)", "[[[]]]"},
        ReadCase{"PropertyReadsThroughAnAlias", "WITH n AS old RETURN old.name", std::string(kNameOfDeleted)}),
    [](const auto& info) { return info.param.name; });

// The same node's slot taken by a node of the deleted node's own label still reads as deleted.
TEST(ReadsThroughADeletedNodeBinding, IgnoreANewcomerOfTheSameLabel) {
  dir_graph::DirGraph graph = partly_identified_pair_and_lone_node();
  const std::string deleted_then_created = "MATCH (n {name: 'c'}) DELETE n CREATE (m:N {name: 'd'}) ";
  EXPECT_EQ(outcome_of(graph, deleted_then_created + "RETURN elementId(n) = elementId(m), n:N"), "[[true,false]]");
  dir_graph::DirGraph again = partly_identified_pair_and_lone_node();
  EXPECT_EQ(outcome_of(again, deleted_then_created + "RETURN n.name"), kNameOfDeleted);
}

// A slot freed twice in one statement: each stale binding keeps the id of the node it was made for.
TEST(ReadsThroughADeletedNodeBinding, KeepTheirOwnIdWhenTheSlotWasFreedAgain) {
  dir_graph::DirGraph graph = partly_identified_pair_and_lone_node();
  const auto result = execute_mut(graph,
                                  "MATCH (n {name: 'c'}) DELETE n CREATE (m:N {id: 'm-id', name: 'd'}) "
                                  "WITH n, m DELETE m CREATE (k:N {id: 'k-id', name: 'e'}) "
                                  "RETURN id(n), id(m), id(k), elementId(n) = elementId(k), k.name",
                                  ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), R"([["c-id","m-id","k-id",true,"e"]])");
}

// Bindings made after the deletion name the newcomer and read it in full.
TEST(ReadsThroughADeletedNodeBinding, LeaveBindingsOfTheNewcomerAlone) {
  dir_graph::DirGraph graph = partly_identified_pair_and_lone_node();
  const auto result = execute_mut(graph,
                                  std::string(kDeleteThenCreate) +
                                      "WITH m MATCH (m)-[:S]->(p) RETURN m.name, labels(m), m:M, p.name",
                                  ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), R"([["new",["M"],true,"peer"]])");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
