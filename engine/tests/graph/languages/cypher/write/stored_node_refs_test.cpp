#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "support/temp_dir.hpp"

// A node named by a stored value. A value outlives the statement that wrote it, so what a reference names is
// stored, never the node's storage slot: the slot reads as no node once the node is deleted and as another
// node once a later node takes it. Every reader, before and after a save and load or an extend(), must see
// the one stored value.
namespace tessel::graph::languages::cypher::write {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using statement::ExecuteOptions;
using tessel::testing::rows_json;

// A step of a case: a statement, or one of the two markers below.
constexpr std::string_view kSaveAndLoad = "<save and load>";
// The graph so far is merged into a graph that already holds three nodes, so that every slot number differs.
constexpr std::string_view kExtend = "<extend>";

using Graph = std::unique_ptr<DirGraph>;

void run_statement(DirGraph& graph, std::string_view statement) {
  const auto done = execute_mut(graph, std::string(statement), ExecuteOptions{});
  EXPECT_TRUE(done.has_value()) << statement << ": " << done.error().message();
}

Graph saved_and_loaded(const DirGraph& graph) {
  tessel::testing::TempDir dir;
  dir_graph::SharedGraph shared = std::make_shared<DirGraph>(graph);
  const auto saved = io::save_graph_to_path(shared, dir / "g.tsl");
  EXPECT_TRUE(saved.has_value()) << saved.error().message;
  auto loaded = io::load_graph_path(dir / "g.tsl", io::LoadOptions{});
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return std::make_unique<DirGraph>(loaded ? DirGraph(**loaded) : DirGraph::new_empty());
}

Graph extended_into_other(const DirGraph& source) {
  auto target = std::make_unique<DirGraph>(DirGraph::new_empty());
  run_statement(*target, "CREATE (:Q {id: 10, name: 'q0'}), (:Q {id: 11, name: 'q1'}), (:Q {id: 12, name: 'q2'})");
  const auto report = mutation::extend(*target, source);
  EXPECT_TRUE(report.has_value()) << report.error();
  return target;
}

// a -K-> b
Graph linked_pair() {
  auto graph = std::make_unique<DirGraph>(DirGraph::new_empty());
  run_statement(*graph, "CREATE (:P {id: 1, name: 'a'})-[:K]->(:P {id: 2, name: 'b'})");
  return graph;
}

std::string rows_after(const std::vector<std::string_view>& steps, std::string_view query) {
  Graph graph = linked_pair();
  for (std::string_view step : steps) {
    if (step == kSaveAndLoad) {
      graph = saved_and_loaded(*graph);
    } else if (step == kExtend) {
      graph = extended_into_other(*graph);
    } else {
      run_statement(*graph, step);
    }
  }
  const auto result = execute_mut(*graph, std::string(query), ExecuteOptions{});
  if (!result) return "error: " + result.error().message();
  return rows_json(*result);
}

constexpr std::string_view kStoreLive =
    "MATCH (a)-[r:K]->(b) SET b.ref = startNode(r), b.lst = [startNode(r), 1], b.mp = {n: startNode(r)}, "
    "r.at = startNode(r)";
// The references are taken before a is deleted, and stored after: they name a node that is gone.
constexpr std::string_view kStoreDead =
    "MATCH (a)-[r:K]->(b) WITH a, b, startNode(r) AS s DETACH DELETE a "
    "SET b.ref = s, b.lst = [s, 1], b.mp = {n: s, k: 2}, b.own = a";
constexpr std::string_view kDeleteA = "MATCH (a:P {id: 1}) DETACH DELETE a";
constexpr std::string_view kReuseSlot = "CREATE (:P {id: 3, name: 'c'})";
constexpr std::string_view kStoreSnapshot = "MATCH (a)-[:K]->(b) SET b.full = a, b.fl = [a]";

constexpr std::string_view kReadLive = "MATCH (n:P {id: 2}) RETURN n.ref, n.lst, n.mp, n.ref IS NULL";
constexpr std::string_view kLiveRows = R"([["a",["a",1],{"n":"a"},false]])";
constexpr std::string_view kReadDead =
    "MATCH (n:P {id: 2}) RETURN n.ref IS NULL, coalesce(n.ref, 'none'), n.lst, n.mp, n.own IS NULL, "
    "[k IN keys(n) WHERE k IN ['ref', 'own']]";
constexpr std::string_view kDeadRows = R"([[true,"none",[null,1],{"k":2,"n":null},true,[]]])";

struct StoredRefCase {
  std::string name;
  std::vector<std::string_view> steps;
  std::string_view query;
  std::string_view rows;
};
void PrintTo(const StoredRefCase& c, std::ostream* os) { *os << c.name; }

class AStoredNodeReference : public ::testing::TestWithParam<StoredRefCase> {};

TEST_P(AStoredNodeReference, ReadsAsTheOneValueItWasStoredAs) {
  EXPECT_EQ(rows_after(GetParam().steps, GetParam().query), GetParam().rows);
}

// The statements of the case and then its read, on a disk root as in memory; the steps that move the graph
// into another graph (save and load, extend) are left out, the disk root being saved and opened at the end.
TEST_P(AStoredNodeReference, ReadsAlikeOnADiskRoot) {
  std::vector<std::string> statements;
  for (const std::string_view step : GetParam().steps)
    if (step != kSaveAndLoad && step != kExtend) statements.emplace_back(step);
  statements.emplace_back(GetParam().query);
  tessel::testing::expect_disk_writes_as_in_memory(*linked_pair(), statements);
}

INSTANTIATE_TEST_SUITE_P(
    StoreDeleteReuseSaveExtend, AStoredNodeReference,
    ::testing::Values(
        StoredRefCase{"StoresTheTitleOfTheNodeItNames", {kStoreLive}, kReadLive, kLiveRows},
        StoredRefCase{"OnARelationshipToo", {kStoreLive}, "MATCH ()-[r:K]->() RETURN r.at", R"([["a"]])"},
        StoredRefCase{"KeepsItWhenTheNodeIsDeleted", {kStoreLive, kDeleteA}, kReadLive, kLiveRows},
        // The newcomer c takes a's slot; what was stored still reads as a.
        StoredRefCase{"NeverNamesTheSlotsNewcomer", {kStoreLive, kDeleteA, kReuseSlot},
                      "MATCH (n:P {id: 2}), (c:P {id: 3}) RETURN n.ref, n.ref = c.name, n.lst[0]",
                      R"([["a",false,"a"]])"},
        StoredRefCase{"KeepsItThroughSaveAndLoad", {kStoreLive, kSaveAndLoad, kDeleteA}, kReadLive, kLiveRows},
        StoredRefCase{"KeepsItThroughExtend", {kStoreLive, kExtend}, kReadLive, kLiveRows},
        // A reference to a node that is gone is stored as Null: no property at the top, a null inside.
        StoredRefCase{"ToANodeThatIsGoneIsNull", {kStoreDead}, kReadDead, kDeadRows},
        StoredRefCase{"ToANodeThatIsGoneIsNullAfterSaveAndLoad", {kStoreDead, kSaveAndLoad}, kReadDead, kDeadRows},
        StoredRefCase{"ToANodeThatIsGoneIsNullAfterExtend", {kStoreDead, kExtend}, kReadDead, kDeadRows},
        StoredRefCase{"ToANodeThatIsGoneIsNullAfterTheSlotIsReused", {kStoreDead, kReuseSlot}, kReadDead, kDeadRows},
        StoredRefCase{"ToANodeThatIsGoneCountsAsNull", {kStoreDead},
                      "MATCH (n:P) RETURN count(n.ref), count(DISTINCT n.ref), collect(n.ref), n.ref = n.ref",
                      "[[0,0,[],null]]"},
        StoredRefCase{"ToANodeThatIsGoneSortsAsNull",
                      {kStoreDead, "MATCH (b:P {id: 2}) CREATE (:P {id: 4, ref: 'z'}), (:P {id: 5, ref: 'y'})"},
                      "MATCH (n:P) RETURN n.id ORDER BY n.ref", "[[5],[4],[2]]"},
        // MERGE matches what CREATE stored, so running it again creates nothing.
        StoredRefCase{"MergesOnWhatItStored",
                      {"MATCH (a)-[r:K]->() MERGE (:M {to: startNode(r)})",
                       "MATCH (a)-[r:K]->() MERGE (:M {to: startNode(r)})"},
                      "MATCH (m:M) RETURN m.to, count(*)", R"([["a",1]])"},
        // A stored Node value is the node as it was; once a later node of its type took the slot it names
        // no node of the graph: a pattern finds nothing through it.
        StoredRefCase{"SnapshotNamesItsLiveNode", {kStoreSnapshot, "MATCH (a:P {id: 1}) SET a.extra = 5"},
                      "MATCH (n:P {id: 2}) WITH n.full AS x MATCH (x)-[:K]->(y) RETURN x.name, x.extra, y.name",
                      R"([["a",5,"b"]])"},
        StoredRefCase{"SnapshotSlotIsReused", {kStoreSnapshot, kDeleteA, kReuseSlot},
                      "MATCH (n:P {id: 2}), (c:P {id: 3}) RETURN elementId(n.full) = elementId(c), n.full.name",
                      R"([[true,"a"]])"},
        StoredRefCase{"SnapshotOfAReusedSlotMatchesNothing", {kStoreSnapshot, kDeleteA, kReuseSlot},
                      "MATCH (n:P {id: 2}) UNWIND [n.full] + n.fl AS x MATCH (x) RETURN x.name", "[]"},
        StoredRefCase{"SnapshotOfAReusedSlotIsNoWriteTarget", {kStoreSnapshot, kDeleteA, kReuseSlot},
                      "MATCH (n:P {id: 2}) WITH n.full AS x SET x.name = 'overwritten'",
                      "error: Cypher execution error: Node value 'x' no longer occupies the storage slot it names "
                      "(a later :P node took it)"},
        StoredRefCase{"SnapshotOfAReusedSlotDeletesNothing",
                      {kStoreSnapshot, kDeleteA, kReuseSlot, "MATCH (n:P {id: 2}) WITH n, n.fl AS l DELETE l[0]"},
                      "MATCH (n) RETURN n.name ORDER BY n.name", R"([["b"],["c"]])"}),
    [](const auto& info) { return info.param.name; });

// A graph whose stored values hold node references by number, as an older writer made them.
class ReferencesByNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    run_statement(*source, "MATCH (b:P {id: 2}) CREATE (b)-[:K]->(:P {id: 3, name: 'c'})");
    a = node_of(*source, "a");
    const storage::NodeIndex b = node_of(*source, "b");
    const storage::NodeIndex c = node_of(*source, "c");
    run_statement(*source, "MATCH (c:P {id: 3}) DETACH DELETE c");
    auto& backend = graph_backend_for_write(*source);
    auto& interner = graph_interner_for_write(*source);
    storage::storage_set_node_property(backend, b, interner.intern("ref"), Value::node_ref(a));
    storage::storage_set_node_property(backend, b, interner.intern("lst"),
                                       Value::list({Value::node_ref(a), Value::node_ref(c)}));
    storage::EdgeReferences edges = storage::storage_edge_references(backend);
    const auto edge = edges.next();
    ASSERT_TRUE(edge.has_value());
    storage::storage_edge_weight_mut(backend, edge->index)->properties.emplace_back(
        interner.intern("at"), Value::list({Value::node_ref(c), Value::node_ref(a)}));
  }

  static storage::NodeIndex node_of(DirGraph& graph, std::string_view name) {
    const auto found =
        execute_mut(graph, "MATCH (n:P {name: '" + std::string(name) + "'}) RETURN elementId(n)", ExecuteOptions{});
    EXPECT_TRUE(found.has_value() && found->rows.size() == 1);
    return static_cast<storage::NodeIndex>(std::stoul(found->rows.at(0).at(0).as_string()));
  }

  Graph source = linked_pair();
  storage::NodeIndex a = 0;
};

// The source's numbers mean nothing in the target: each reference becomes what it named in the source, the
// title of a node the source holds (copied under that title) and Null for one that is gone (not copied).
TEST_F(ReferencesByNumber, AreStoredByExtendAsWhatTheyNamedInTheSource) {
  const Graph target = extended_into_other(*source);
  DirGraph& merged = *target;
  const auto result =
      execute_mut(merged, "MATCH (:P {id: 1})-[r:K]->(b:P {id: 2}) RETURN b.ref, b.lst, r.at", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), R"([["a",["a",null],[null,"a"]]])");
  // In the target, the source's slot of a holds another node.
  const auto there = execute_mut(merged, "MATCH (n) WHERE elementId(n) = '" + std::to_string(a) + "' RETURN n.name",
                                 ExecuteOptions{});
  ASSERT_TRUE(there.has_value()) << there.error().message();
  EXPECT_EQ(rows_json(*there), R"([["q0"]])");
}

// The node and connection batches store what a reference inside a list or map cell names in the graph they
// load into.
TEST_F(ReferencesByNumber, AreStoredByTheBatchesAsWhatTheyNameInTheGraph) {
  const auto frame = [](std::vector<std::string> names, std::vector<Value> row) {
    auto built = datatypes::DataFrame::from_rows(std::move(names), {std::move(row)});
    EXPECT_TRUE(built.has_value()) << built.error();
    return std::move(*built);
  };
  const Value refs = Value::list({Value::node_ref(a), Value::node_ref(4'000)});
  const Value map = Value::map(datatypes::PropMap::from_entries({{"to", Value::node_ref(a)}}));
  auto nodes = mutation::add_nodes_batch(
      *source, frame({"id", "title", "refs", "map"}, {Value::int64(9), Value::string("n9"), refs, map}), "P", "id",
      std::nullopt, std::nullopt);
  ASSERT_TRUE(nodes.has_value()) << nodes.error();
  mutation::DuplicateRowTracker tracker;
  const mutation::ConnectionNames names{"L", "P", "src_id", "P", "tgt_id", std::nullopt, std::nullopt};
  datatypes::DataFrame links = frame({"src_id", "tgt_id", "refs"}, {Value::int64(9), Value::int64(2), refs});
  auto edges = mutation::add_connections_batch(*source, std::move(links), names, std::nullopt,
                                               mutation::FirstLoad::Decide, tracker);
  ASSERT_TRUE(edges.has_value()) << edges.error();
  // What was stored stays when a is deleted and a later node takes its slot.
  run_statement(*source, "MATCH (a:P {id: 1}) DETACH DELETE a CREATE (:P {id: 5, name: 'e'})");
  const auto result =
      execute_mut(*source, "MATCH (n:P {id: 9})-[r:L]->(m) RETURN n.refs, n.map, r.refs, m.name", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), R"([[["a",null],{"to":"a"},["a",null],"b"]])");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
