/*
 * Exercises the slot storage of a graph: how freed node and edge slots are reused, how a node's
 * edges are chained in each direction, and how vacant slots are told from live ones. Small
 * builders make graphs whose slot numbers are known in advance, so the expectations can name exact
 * indexes. Wrapped graphs add a second state, a slot mirror that must agree with the graph's own
 * reuse order or count itself not synced. Two parameterized suites ask the same liveness questions
 * of graphs reached by adding, removing, reusing and bulk filling. In the bulk fills, placed slots
 * are reserved first, then placed, then adopted, and the fill is finished before the graph is
 * read.
 */
#include "graph/storage/stable_graph.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "error/internal_fault.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/stable_graph_bulk_fill.hpp"
#include "stable_graph_test_support.hpp"

namespace tessel::graph::storage {
namespace {

using testing::chain;
using testing::edge_of;
using testing::edge_record;
using testing::kCalls;
using testing::kNode;

// An ordinary node with null id and title. Its kNode type sets it apart from bare_node_record(),
// which matters in the liveness cases where both stand side by side.
NodeRecord node_record() {
  return NodeRecord{datatypes::Value::null(), datatypes::Value::null(), kNode, PropertyMap{}};
}

// A new graph has nothing to reuse, so slots are handed out in ascending order and node i sits in
// slot i. The tests rely on this when they pass plain numbers as node indexes.
StableGraph graph_with_nodes(std::size_t count) {
  StableGraph graph;
  for (std::size_t i = 0; i < count; ++i) graph.add_node(node_record());
  return graph;
}

TEST(StableGraph, ReusesTheMostRecentlyFreedNodeSlotFirst) {
  StableGraph graph = graph_with_nodes(10);
  graph.remove_node(3);
  graph.remove_node(7);
  // Freed slots come back last in, first out: 3 then 7 were freed, so 7 returns before 3. With
  // both taken, the third add appends at slot 10.
  EXPECT_EQ(graph.add_node(node_record()), 7u);
  EXPECT_EQ(graph.add_node(node_record()), 3u);
  EXPECT_EQ(graph.add_node(node_record()), 10u);
  // 10 nodes less 2 removed plus 3 added makes 11, filling slots 0 to 10 without a gap.
  EXPECT_EQ(graph.node_count(), 11u);
}

TEST(StableGraph, ChainsListEdgesNewestFirstAndNodeRemovalFreesInChainOrder) {
  StableGraph graph = graph_with_nodes(3);
  const NodeIndex n = 1;
  const EdgeIndex e1 = graph.add_edge(n, 0, edge_record());
  const EdgeIndex e2 = graph.add_edge(n, 2, edge_record());
  const EdgeIndex e3 = graph.add_edge(0, n, edge_record());
  // A self-loop belongs to both of the node's lists, so s heads the outgoing and the incoming
  // chain alike.
  const EdgeIndex s = graph.add_edge(n, n, edge_record());
  EXPECT_EQ(chain(graph, n, Direction::Outgoing), (std::vector<EdgeIndex>{s, e2, e1}));
  EXPECT_EQ(chain(graph, n, Direction::Incoming), (std::vector<EdgeIndex>{s, e3}));
  // Despite its name, the id list also takes in the incoming edge e3, after the outgoing ones. The
  // self-loop s appears once, although it is on both chains.
  EXPECT_EQ(stable_graph_outgoing_edge_ids(graph, n), (std::vector<EdgeIndex>{s, e2, e1, e3}));

  // Removing the node frees its edges in the order just listed: s, e2, e1, e3. Reuse runs
  // backwards through that order, so the four adds below get e3, e1, e2, s.
  ASSERT_TRUE(graph.remove_node(n));
  EXPECT_EQ(graph.edge_count(), 0u);
  std::vector<EdgeIndex> reused;
  for (int i = 0; i < 4; ++i) reused.push_back(graph.add_edge(0, 2, edge_record()));
  EXPECT_EQ(reused, (std::vector<EdgeIndex>{e3, e1, e2, s}));
}

TEST(StableGraph, RemovingAnEdgeTwiceGivesNoneTheSecondTime) {
  StableGraph graph = graph_with_nodes(2);
  const EdgeIndex first = graph.add_edge(0, 1, edge_record());
  // The edge to be removed lies between two others on both node 0's outgoing and node 1's incoming
  // list, so unlinking it must join its neighbours in each list separately.
  const EdgeIndex middle = graph.add_edge(0, 1, edge_record());
  const EdgeIndex last = graph.add_edge(0, 1, edge_record());
  EXPECT_TRUE(graph.remove_edge(middle));
  EXPECT_FALSE(graph.remove_edge(middle));
  // A slot past the end is answered with false, like one already vacant, and not with a fault.
  EXPECT_FALSE(graph.remove_edge(99));
  EXPECT_EQ(chain(graph, 0, Direction::Outgoing), (std::vector<EdgeIndex>{last, first}));
  EXPECT_EQ(chain(graph, 1, Direction::Incoming), (std::vector<EdgeIndex>{last, first}));
  EXPECT_EQ(graph.edge_count(), 2u);
}

TEST(StableGraph, AnEdgeToAVacantOrMissingNodeIsAFault) {
  StableGraph graph = graph_with_nodes(3);
  graph.remove_node(1);
  try {
    graph.add_edge(1, 2, edge_record());
    // FAIL() returns from the test at once, so the second half runs only if the first add threw.
    FAIL();
  } catch (const error::InternalFault& fault) {
    EXPECT_EQ(fault.message(), "edge endpoint 1 is not a live node");
  }
  // The larger index is reported first when it lies past the end.
  try {
    graph.add_edge(1, 5, edge_record());
    FAIL();
  } catch (const error::InternalFault& fault) {
    EXPECT_EQ(fault.message(), "edge endpoint 5 is not a live node");
  }
  // Both refused adds leave no trace: the endpoints are checked before an edge slot is taken.
  EXPECT_EQ(graph.edge_slot_count(), 0u);
}

TEST(StableGraph, WrappingIsSyncedOnlyWithoutGapsBelowTheHighestLiveSlot) {
  // Live slots are 0, 1, 3 and 4, so slot 2 is a gap below the highest live one.
  StableGraph gapped = graph_with_nodes(5);
  gapped.remove_node(2);
  EXPECT_FALSE(wrap_stable_graph(std::move(gapped))->slot_mirror.synced);

  StableGraph dense = graph_with_nodes(5);
  dense.add_edge(0, 1, edge_record());
  EXPECT_TRUE(wrap_stable_graph(std::move(dense))->slot_mirror.synced);

  // Vacant slots above the highest live one would be reused before an append, which an empty mirror does
  // not predict.
  StableGraph vacant_tail = graph_with_nodes(6);
  vacant_tail.remove_node(5);
  vacant_tail.remove_node(4);
  EXPECT_FALSE(wrap_stable_graph(std::move(vacant_tail))->slot_mirror.synced);
}

TEST(StableGraph, ALoadedTopologyWithoutVacantTailsMirrorsItsGapsAscending) {
  StableGraph graph = graph_with_nodes(5);
  graph.add_edge(0, 4, edge_record());
  graph.add_edge(0, 4, edge_record());
  // The slots are freed in ascending order, so 3 is both the last one freed and the back of the
  // expected list, the end from which the mirror names the next slot. Slot 4 stays live, which
  // keeps the tail occupied.
  graph.remove_node(1);
  graph.remove_node(3);
  auto loaded = memory_graph_from_topology(std::move(graph));
  EXPECT_TRUE(loaded->slot_mirror.synced);
  EXPECT_EQ(loaded->slot_mirror.free_nodes, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(loaded->slot_mirror.free_edges.empty());

  // Here the only vacant slot is the last one. The mirror is then left empty as well as not
  // synced, so slot 2 isn't listed as a gap.
  StableGraph tail = graph_with_nodes(3);
  tail.remove_node(2);
  auto not_synced = memory_graph_from_topology(std::move(tail));
  EXPECT_FALSE(not_synced->slot_mirror.synced);
  EXPECT_TRUE(not_synced->slot_mirror.free_nodes.empty());
}

// Slots are scanned in ranges side by side: gaps in several ranges, and at range borders, come out in one
// ascending list whatever the number of threads.
TEST(StableGraph, ALoadedTopologyScannedOnSeveralThreadsListsItsGapsAscending) {
  constexpr std::uint32_t kNodes = 200'000;
  // The gaps include the very first slot and both sides of a multiple of 65,536: 65,535 and 65,536
  // are neighbours, and 131,071 is the last slot before 131,072.
  const std::vector<std::uint32_t> node_gaps{0, 65'535, 65'536, 131'071, 150'000};
  const std::vector<std::uint32_t> edge_gaps{1, 65'536, 70'000, 139'998};  // the last slot stays live
  for (const unsigned threads : {1u, 3u, 8u}) {
    // The graph is built anew for each thread count because loading moves it away.
    StableGraph graph = graph_with_nodes(kNodes);
    // All edges join the last two nodes, 199,999 and 199,998, which aren't among the node gaps.
    // Removing the gap nodes therefore frees no further edges, and the edge gaps stay exactly as
    // listed.
    for (std::uint32_t e = 0; e < 140'000; ++e) graph.add_edge(kNodes - 1, kNodes - 2, edge_record());
    for (const auto e : edge_gaps) graph.remove_edge(e);
    for (const auto n : node_gaps) graph.remove_node(n);
    auto loaded = memory_graph_from_topology(std::move(graph), threads);
    EXPECT_TRUE(loaded->slot_mirror.synced) << threads << " threads";
    EXPECT_EQ(loaded->slot_mirror.free_nodes, node_gaps) << threads << " threads";
    EXPECT_EQ(loaded->slot_mirror.free_edges, edge_gaps) << threads << " threads";
  }
}

TEST(MemoryGraph, TheMirrorPredictsEverySlotTheGraphReusesAfterRemovals) {
  auto graph = wrap_stable_graph(graph_with_nodes(4));
  ASSERT_TRUE(graph->slot_mirror.synced);
  // Adds through this reference go straight to the graph without telling the mirror. That does no
  // harm while its free lists are empty, since these adds append; once slots are being reused,
  // edge_added() has to follow each add.
  StableGraph& slots = graph->graph;
  const EdgeIndex e1 = slots.add_edge(1, 0, edge_record());
  slots.add_edge(2, 3, edge_record());
  const EdgeIndex e3 = slots.add_edge(0, 1, edge_record());
  const EdgeIndex loop = slots.add_edge(1, 1, edge_record());

  ASSERT_TRUE(memory_graph_remove_edge(*graph, e3));
  // A removal that finds nothing must not record the slot again, or the free list checked below
  // would hold e3 twice.
  EXPECT_FALSE(memory_graph_remove_edge(*graph, e3));
  // Node 1 still has the self-loop and e1, freed in chain order, newest first. With e3 (slot 2)
  // already gone, the mirror reads 2, 3, 0, and the adds below take 0, 3, 2.
  ASSERT_TRUE(memory_graph_remove_node(*graph, 1));
  EXPECT_FALSE(memory_graph_remove_node(*graph, 1));
  EXPECT_EQ(graph->slot_mirror.free_edges, (std::vector<std::uint32_t>{e3, loop, e1}));
  EXPECT_EQ(graph->slot_mirror.free_nodes, (std::vector<std::uint32_t>{1}));

  // The next one is last: each add takes exactly the slot the mirror names.
  while (!graph->slot_mirror.free_edges.empty()) {
    const std::uint32_t predicted = graph->slot_mirror.free_edges.back();
    EXPECT_EQ(slots.add_edge(0, 2, edge_record()), predicted);
    // Drops the slot just taken from the mirror. The loop ends only because this shortens
    // free_edges.
    graph->slot_mirror.edge_added();
  }
  EXPECT_EQ(slots.add_node(node_record()), graph->slot_mirror.free_nodes.back());
}

TEST(MemoryGraph, RemovalsEmptyThePeerCountCache) {
  auto graph = wrap_stable_graph(graph_with_nodes(2));
  const EdgeIndex edge = graph->graph.add_edge(0, 1, edge_record());
  graph->peer_counts.insert(kCalls, std::make_shared<PeerCountTable>());
  memory_graph_remove_edge(*graph, edge);
  EXPECT_EQ(graph->peer_counts.size(), 0u);
  // The edge removal emptied the cache, so it is filled again. Node 0 has no edges left by now,
  // which shows that removing even an unconnected node empties it.
  graph->peer_counts.insert(kCalls, std::make_shared<PeerCountTable>());
  memory_graph_remove_node(*graph, 0);
  EXPECT_EQ(graph->peer_counts.size(), 0u);
}

// The record of the default connection type without properties, which a vacant slot also holds.
EdgeRecord bare_edge_record() { return EdgeRecord{{}, InternedKey::from_name("")}; }

// One way of arriving at a slot, and whether that slot should then hold an edge. The graph is kept
// as a function, so it is built inside the test that uses it.
struct EdgeSlotCase {
  std::string name;
  std::function<StableGraph()> make;
  EdgeIndex slot;
  bool live;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const EdgeSlotCase& c, std::ostream* out) { *out << c.name; }

class EdgeSlotLiveness : public ::testing::TestWithParam<EdgeSlotCase> {};

// Whether a slot holds an edge is told by the slot alone, however it was made: an edge from node 0 whose
// record is the bare default is live, and a slot freed or filled vacant lends no record.
TEST_P(EdgeSlotLiveness, IsToldBySlotAloneHoweverItWasMade) {
  StableGraph graph = GetParam().make();
  const EdgeIndex slot = GetParam().slot;
  // The slot must exist even when vacant; otherwise a missing slot would pass for a vacant one.
  ASSERT_LT(slot, graph.edge_slot_count());
  EXPECT_EQ(graph.edge_live(slot), GetParam().live);
  EXPECT_EQ(graph.edge_mut(slot) != nullptr, GetParam().live);
  // Asserted, not just expected, because the live branch dereferences the record.
  ASSERT_EQ(graph.edge(slot) != nullptr, GetParam().live);
  // Each live case puts a bare edge from node 0 in the slot and adds it as that node's newest
  // outgoing edge, so one set of checks serves them all.
  if (GetParam().live) {
    EXPECT_EQ(graph.edge_source(slot), 0u);
    EXPECT_TRUE(graph.edge(slot)->properties.empty());
    EXPECT_EQ(graph.edge(slot)->connection_type, InternedKey::from_name(""));
    EXPECT_EQ(chain(graph, 0, Direction::Outgoing).front(), slot);
  } else {
    // Each vacant case also has a live edge at node 0, so at least one of these two lists isn't
    // empty.
    for (const auto direction : {Direction::Outgoing, Direction::Incoming}) {
      for (const EdgeIndex e : chain(graph, 0, direction)) EXPECT_NE(e, slot);
    }
  }
}

// Pushes two nodes first, so the callback can use 0 and 1 as endpoints, and finishes the fill
// before the graph is handed out.
StableGraph filled(const std::function<void(StableGraphBulkFill&)>& edges) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  fill.push_node(node_record());
  fill.push_node(node_record());
  edges(fill);
  fill.finish();
  return graph;
}

// The names double as test name suffixes, so they must be unique within the suite and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Slots, EdgeSlotLiveness,
    ::testing::Values(
        EdgeSlotCase{"AddedBareFromNodeZero",
                     [] {
                       StableGraph graph = graph_with_nodes(2);
                       graph.add_edge(0, 0, bare_edge_record());
                       return graph;
                     },
                     0, true},
        EdgeSlotCase{"RemovedWithItsProperties",
                     [] {
                       StableGraph graph = graph_with_nodes(2);
                       graph.add_edge(0, 1, edge_of(kCalls, 7));
                       graph.add_edge(1, 0, edge_record());
                       graph.remove_edge(0);
                       return graph;
                     },
                     0, false},
        EdgeSlotCase{"ReusedBareAfterRemoval",
                     [] {
                       StableGraph graph = graph_with_nodes(2);
                       // The slot first holds an edge from node 1 with a weight. The bare edge
                       // that reuses it must show source 0 and no properties, with nothing left
                       // over from the earlier one.
                       graph.add_edge(1, 1, edge_of(kCalls, 7));
                       graph.remove_edge(0);
                       graph.add_edge(0, 1, bare_edge_record());
                       return graph;
                     },
                     0, true},
        EdgeSlotCase{"PushedVacantBeforeALiveOne",
                     [] {
                       return filled([](StableGraphBulkFill& fill) {
                         fill.push_vacant_edge();
                         fill.push_edge(0, 1, edge_of(kCalls, 7));
                       });
                     },
                     0, false},
        EdgeSlotCase{"PushedBareFromNodeZero",
                     [] { return filled([](StableGraphBulkFill& fill) { fill.push_edge(0, 1, bare_edge_record()); }); },
                     0, true},
        EdgeSlotCase{"PlacedVacant",
                     [] {
                       return filled([](StableGraphBulkFill& fill) {
                         // Placing names the slot explicitly, here an edge in slot 1 from node 1
                         // to node 0. The slots are reserved beforehand and adopted afterwards
                         // with the same count, 2.
                         fill.reserve_edges(2);
                         fill.place_vacant_edge(0);
                         fill.place_edge(1, 1, 0, edge_of(kCalls, 7));
                         fill.adopt_placed_edges(2);
                       });
                     },
                     0, false},
        EdgeSlotCase{"PlacedBareFromNodeZero",
                     [] {
                       return filled([](StableGraphBulkFill& fill) {
                         fill.reserve_edges(2);
                         fill.place_edge(0, 1, 0, edge_of(kCalls, 7));
                         fill.place_edge(1, 0, 1, bare_edge_record());
                         fill.adopt_placed_edges(2);
                       });
                     },
                     1, true}),
    [](const ::testing::TestParamInfo<EdgeSlotCase>& info) { return info.param.name; });

struct NodeSlotCase {
  std::string name;
  std::function<StableGraph()> make;
  NodeIndex slot;
  bool live;
};

void PrintTo(const NodeSlotCase& c, std::ostream* out) { *out << c.name; }

class NodeSlotLiveness : public ::testing::TestWithParam<NodeSlotCase> {};

// The record a vacant slot is most like: the default type, no id, no title, no properties.
NodeRecord bare_node_record() { return NodeRecord{}; }

// Whether a slot holds a node is told by the slot alone, however it was made: a bare node of the default
// type, or one in row 0 of the column store, is live, and a slot freed or filled vacant lends no record.
TEST_P(NodeSlotLiveness, IsToldBySlotAloneHoweverItWasMade) {
  StableGraph graph = GetParam().make();
  const NodeIndex slot = GetParam().slot;
  ASSERT_LT(slot, graph.node_slot_count());
  EXPECT_EQ(graph.node_live(slot), GetParam().live);
  EXPECT_EQ(graph.node_mut(slot) != nullptr, GetParam().live);
  ASSERT_EQ(graph.node(slot) != nullptr, GetParam().live);
  // Counting live slots one by one must give node_count(), so a wrong answer for a neighbouring
  // slot shows up too.
  std::size_t live = 0;
  for (NodeIndex n = 0; n < graph.node_slot_count(); ++n) live += graph.node_live(n) ? 1 : 0;
  EXPECT_EQ(live, graph.node_count());
  if (GetParam().live) {
    // Properties aren't compared here, because AddedInRowZero holds a column row where the other
    // live cases hold the default.
    EXPECT_EQ(graph.node(slot)->node_type, InternedKey{});
    EXPECT_TRUE(graph.node(slot)->id().is_null());
    EXPECT_FALSE(graph.node(slot)->holds_id_or_title());
  } else {
    // A vacant slot is the next one reused.
    EXPECT_EQ(graph.add_node(node_record()), slot);
  }
}

StableGraph filled_nodes(const std::function<void(StableGraphBulkFill&)>& nodes) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  nodes(fill);
  fill.finish();
  return graph;
}

// Each vacant case has exactly one vacant slot, so the reuse check can expect that slot and no
// other.
INSTANTIATE_TEST_SUITE_P(
    Slots, NodeSlotLiveness,
    ::testing::Values(
        NodeSlotCase{"AddedBare",
                     [] {
                       StableGraph graph;
                       graph.add_node(bare_node_record());
                       return graph;
                     },
                     0, true},
        NodeSlotCase{"AddedInRowZero",
                     [] {
                       StableGraph graph;
                       graph.add_node(NodeRecord{datatypes::Value::null(), datatypes::Value::null(), {}, ColumnRow{0}});
                       return graph;
                     },
                     0, true},
        NodeSlotCase{"Removed",
                     [] {
                       StableGraph graph = graph_with_nodes(3);
                       graph.remove_node(1);
                       return graph;
                     },
                     1, false},
        NodeSlotCase{"ReusedBareAfterRemoval",
                     [] {
                       StableGraph graph = graph_with_nodes(3);
                       graph.remove_node(1);
                       graph.add_node(bare_node_record());
                       return graph;
                     },
                     1, true},
        NodeSlotCase{"PushedVacantBeforeALiveOne",
                     [] {
                       return filled_nodes([](StableGraphBulkFill& fill) {
                         fill.push_vacant_node();
                         fill.push_node(node_record());
                       });
                     },
                     0, false},
        NodeSlotCase{"PushedBare",
                     [] { return filled_nodes([](StableGraphBulkFill& fill) { fill.push_node(bare_node_record()); }); },
                     0, true},
        NodeSlotCase{"PlacedVacant",
                     [] {
                       return filled_nodes([](StableGraphBulkFill& fill) {
                         fill.reserve_nodes(2);
                         fill.place_vacant_node(0);
                         fill.place_node(1, node_record());
                         fill.adopt_placed_nodes(2);
                       });
                     },
                     0, false},
        NodeSlotCase{"PlacedBare",
                     [] {
                       return filled_nodes([](StableGraphBulkFill& fill) {
                         fill.reserve_nodes(2);
                         fill.place_node(0, node_record());
                         fill.place_node(1, bare_node_record());
                         fill.adopt_placed_nodes(2);
                       });
                     },
                     1, true},
        NodeSlotCase{"SpreadAroundAHole",
                     [] {
                       return filled_nodes([](StableGraphBulkFill& fill) {
                         fill.push_node(node_record());
                         fill.push_node(bare_node_record());
                         // Both nodes are pushed without a gap, the bare one into slot 1.
                         // Spreading them around hole 1 must leave that slot vacant while both
                         // nodes stay live.
                         const std::uint32_t holes[] = {1};
                         fill.spread_nodes_around(holes);
                       });
                     },
                     1, false}),
    [](const ::testing::TestParamInfo<NodeSlotCase>& info) { return info.param.name; });

// A node is never added with the vacancy for its properties: its slot would be taken for vacant.
TEST(StableGraph, RefusesANodeWithTheVacancyForItsProperties) {
  StableGraph graph;
  NodeRecord vacant;
  vacant.properties = NodePropertyHome::vacancy();
  EXPECT_THROW(graph.add_node(vacant), error::InternalFault);
  // The refusal comes before a slot is taken, so the graph stays empty.
  EXPECT_EQ(graph.node_slot_count(), 0u);
}

}  // namespace
}  // namespace tessel::graph::storage
