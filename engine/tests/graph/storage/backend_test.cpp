/*
 * Exercises reads, adds and counts on an in-memory backend through the storage functions. Small
 * helpers add bare nodes and edges and drain the pull-style iterators into vectors, so that both
 * the content and the order of an enumeration are compared. Many tests name nodes and edges by
 * literal number, which works because a fresh backend hands out indices from 0 in the order of the
 * adds. Together they pin down slot reuse, lookups past the end, copying on write, edge order,
 * filters and deadlines.
 */
#include "graph/storage/backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using namespace storage::testing;


// The id and title are null and the property map is empty, so tests built on this depend on type
// and index alone.
NodeIndex add_node(GraphBackend& backend, InternedKey type = kFunction) {
  return storage_add_node(backend, NodeRecord{Value::null(), Value::null(), type, PropertyMap{}});
}

EdgeIndex add_edge(GraphBackend& backend, NodeIndex source, NodeIndex target, InternedKey type = kCalls) {
  return storage_add_edge(backend, source, target, EdgeRecord{{}, type});
}

// Pulls until next() returns an empty optional. The test is on presence, not value, so an item
// equal to 0, such as node 0, does not end the loop. The element type is taken from that optional.
template <typename Iter>
auto drain(Iter iter) {
  std::vector<typename decltype(iter.next())::value_type> out;
  while (auto item = iter.next()) out.push_back(*item);
  return out;
}

// Keeps only the index of each edge, so expectations can be written as plain lists of edge
// numbers.
template <typename Iter>
std::vector<EdgeIndex> edge_ids(Iter iter) {
  std::vector<EdgeIndex> out;
  while (auto edge = iter.next()) out.push_back(edge->index);
  return out;
}

// Nodes 0 to 3 are added and 1 is removed, leaving 0, 2, 3. The next add takes the vacated 1
// instead of 4, and enumeration shows it in index order again.
TEST(GraphBackend, EnumerationSkipsARemovedSlotUntilItIsReused) {
  GraphBackend backend;
  for (int i = 0; i < 4; ++i) add_node(backend);
  memory_graph_remove_node(*backend.memory_graph_for_write(), 1);
  EXPECT_EQ(drain(storage_node_indices(backend)), (std::vector<NodeIndex>{0, 2, 3}));
  EXPECT_EQ(storage_node_count(backend), 3u);
  EXPECT_EQ(add_node(backend), 1u);
  EXPECT_EQ(drain(storage_node_indices(backend)), (std::vector<NodeIndex>{0, 1, 2, 3}));
}

TEST(GraphBackend, LookupsAtOrPastTheEndGiveNone) {
  GraphBackend backend;
  add_node(backend);
  add_node(backend);
  add_edge(backend, 0, 1);
  // Nodes 0 and 1 exist, so 2 is the first index past the end; kNoIndex must give null in the same
  // way.
  EXPECT_EQ(storage_node_record(backend, 2), nullptr);
  EXPECT_EQ(storage_node_record(backend, kNoIndex), nullptr);
  EXPECT_EQ(storage_edge_weight(backend, 1), nullptr);
  // A missing edge reads as a missing property, not as an error.
  EXPECT_FALSE(storage_edge_property(backend, 1, kWeight));
  EXPECT_NE(storage_node_record(backend, 1), nullptr);
  EXPECT_NE(storage_edge_weight(backend, 0), nullptr);
}

// The edge, a self-loop on node 0, carries the same key twice: first null, then 5. A lookup that
// stopped at the first match would report no value.
TEST(GraphBackend, EdgePropertySkipsNullEntries) {
  GraphBackend backend;
  add_node(backend);
  const EdgeIndex edge =
      storage_add_edge(backend, 0, 0, EdgeRecord{{{kWeight, Value::null()}, {kWeight, Value::int64(5)}}, kCalls});
  EXPECT_EQ(storage_edge_property(backend, edge, kWeight), Value::int64(5));
  // Here kFunction serves merely as a key that the edge does not hold.
  EXPECT_FALSE(storage_edge_property(backend, edge, kFunction));
}

TEST(GraphBackend, WritingThroughACopyLeavesTheOtherHolderUnchanged) {
  GraphBackend original;
  add_node(original);
  // Copying the backend shares one graph between both holders; the first write through either one
  // has to split them.
  GraphBackend copy = original;
  EXPECT_TRUE(original.memory_graph_shared());
  add_node(copy);
  // Node 1 exists only in the copy by now, so this edge could not belong to the original's graph.
  add_edge(copy, 0, 1);
  EXPECT_EQ(storage_node_count(original), 1u);
  EXPECT_EQ(storage_edge_count(original), 0u);
  EXPECT_EQ(storage_node_count(copy), 2u);
  EXPECT_EQ(storage_edge_count(copy), 1u);
  EXPECT_FALSE(copy.memory_graph_shared());
}

TEST(GraphBackend, TheSlotMirrorFollowsAddsWhileSynced) {
  StableGraph slots;
  for (int i = 0; i < 3; ++i) slots.add_node(NodeRecord{Value::null(), Value::null(), kFunction, PropertyMap{}});
  // The removal order matters: slot 1 is freed last and is therefore the one reused first, which
  // the mirror shows as its last entry.
  slots.remove_node(0);
  slots.remove_node(1);
  // The slots were changed before any backend held them, so the mirror has to be derived from the
  // finished topology.
  GraphBackend backend(memory_graph_from_topology(std::move(slots)));
  EXPECT_EQ(backend.memory_graph()->slot_mirror.free_nodes, (std::vector<std::uint32_t>{0, 1}));
  // The mirror's last entry is the slot the graph hands out next.
  EXPECT_EQ(add_node(backend), 1u);
  EXPECT_EQ(backend.memory_graph()->slot_mirror.free_nodes, (std::vector<std::uint32_t>{0}));
}

// Node 0 has edge 0 to node 1 and edge 1 to itself. The newest edge comes first, hence peers 0, 1.
// The loop is both outgoing and incoming, yet appears once in the undirected walk.
TEST(GraphBackend, NeighboursYieldOnePeerPerEdgeAndASelfLoopOnceUndirected) {
  GraphBackend backend;
  for (int i = 0; i < 2; ++i) add_node(backend);
  add_edge(backend, 0, 1);
  add_edge(backend, 0, 0);
  EXPECT_EQ(drain(storage_neighbors_directed(backend, 0, Direction::Outgoing)), (std::vector<NodeIndex>{0, 1}));
  EXPECT_EQ(drain(storage_neighbors_undirected(backend, 0)), (std::vector<NodeIndex>{0, 1}));
  EXPECT_EQ(drain(storage_neighbors_directed(backend, 1, Direction::Incoming)), (std::vector<NodeIndex>{0}));
  // Node 7 does not exist; the walk is empty.
  EXPECT_TRUE(drain(storage_neighbors_undirected(backend, 7)).empty());
}

TEST(GraphBackend, TheTypeHintIsNotAppliedInMemoryButTheTypeFilterIs) {
  GraphBackend backend;
  for (int i = 0; i < 3; ++i) add_node(backend);
  // The indices are calls 0, defines 1 and again 2. Walks from a node give newest first, so an
  // unfiltered one yields 2, 1, 0.
  const EdgeIndex calls = add_edge(backend, 0, 1, kCalls);
  const EdgeIndex defines = add_edge(backend, 0, 2, kDefines);
  const EdgeIndex again = add_edge(backend, 0, 1, kDefines);
  // The hint asks for kCalls but all three edges come back, so a caller must still check the type
  // itself.
  EXPECT_EQ(edge_ids(storage_node_edges_with_type_hint(backend, 0, Direction::Outgoing, kCalls)),
            (std::vector<EdgeIndex>{again, defines, calls}));
  EXPECT_EQ(edge_ids(*storage_node_edges_of_type(backend, 0, Direction::Outgoing, kDefines)),
            (std::vector<EdgeIndex>{again, defines}));
  EXPECT_EQ(edge_ids(*storage_node_edges_of_type(backend, 0, Direction::Outgoing, std::nullopt)),
            (std::vector<EdgeIndex>{again, defines, calls}));
  EXPECT_EQ(edge_ids(storage_edges_connecting(backend, 0, 1)), (std::vector<EdgeIndex>{again, calls}));
  // The scan over the whole graph runs in index order 0, 1, 2, opposite to the walks from a node.
  EXPECT_EQ(edge_ids(storage_edge_references(backend)), (std::vector<EdgeIndex>{calls, defines, again}));
}

TEST(GraphBackend, CountsIncidentEdgesThroughFilters) {
  GraphBackend backend;
  const NodeIndex a = add_node(backend, kFunction);
  const NodeIndex b = add_node(backend, kFile);
  add_edge(backend, a, b, kCalls);
  add_edge(backend, a, a, kCalls);
  add_edge(backend, a, b, kDefines);
  auto count = [&](IncidentEdgeFilter filter) {
    // No deadline is passed, so the result is dereferenced without a check.
    return *storage_count_incident_edges(backend, a, Direction::Outgoing, filter, std::nullopt);
  };
  EXPECT_EQ(count({}), 3u);
  EXPECT_EQ(count({kCalls, std::nullopt, false}), 2u);
  // Differs from the line above only in the last member, which lowers the count from 2 to 1: the
  // kCalls edges are one to b and one loop on a.
  EXPECT_EQ(count({kCalls, std::nullopt, true}), 1u);
  EXPECT_EQ(count({std::nullopt, kFile, false}), 2u);
  // All given conditions must hold together: the only kDefines edge leads to b, which is a kFile
  // node, so nothing is left.
  EXPECT_EQ(count({kDefines, kFunction, false}), 0u);
}

TEST(GraphBackend, ACountWithAPassedDeadlineTimesOutAtTheFirstEdge) {
  GraphBackend backend;
  add_node(backend);
  add_node(backend);
  add_edge(backend, 0, 1);
  const Deadline past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // The deadline lies a second back, so the call returns an error instead of a partial count.
  auto count = storage_count_incident_edges(backend, 0, Direction::Outgoing, {}, past);
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().text(), "Query timed out");
  // A node without edges reads no clock at all.
  EXPECT_EQ(storage_count_incident_edges(backend, 1, Direction::Outgoing, {}, past), 0u);
}

TEST(GraphBackend, TheInMemoryGraphHasNoStringIndex) {
  GraphBackend backend;
  // This reader gives the searched text for whichever node it is asked about, so a text mismatch
  // cannot explain the empty answers.
  const NodeTextReader read = [](NodeIndex) { return std::optional<std::string>("x"); };
  EXPECT_FALSE(storage_string_index_lookup(backend, "name", "x", read));
  EXPECT_FALSE(storage_string_index_prefix(backend, "name", "x", read));
}

}  // namespace
}  // namespace tessel::graph::storage
