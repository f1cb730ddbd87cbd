/*
 * Builds small in-memory graphs edge by edge and checks the tables that count, for one edge type,
 * how many edges each node shares in as target or as source. Tables are read straight from the
 * memory graph and through the backend, and both routes must agree. The graph caches what it
 * builds in peer_counts, and tables narrowed by a peer type in labelled_peer_counts; adding an
 * edge empties both. Cache sizes are therefore checked right after the read or write that should
 * have changed them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/memory_peer_counts.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using testing::kNode;

const InternedKey kT = InternedKey::from_name("T");
const InternedKey kU = InternedKey::from_name("U");

// A new fixture object is made for each test, so each one starts with an empty graph and empty
// caches.
class PeerCounts : public ::testing::Test {
 protected:
  // Id and title are null, so a node is known only by the index returned here.
  NodeIndex node(InternedKey type = kNode) {
    return storage_add_node(backend_, NodeRecord{Value::null(), Value::null(), type, PropertyMap{}});
  }
  void edge(NodeIndex source, NodeIndex target, InternedKey type = kT) {
    storage_add_edge(backend_, source, target, EdgeRecord{{}, type});
  }
  const MemoryGraph& graph() { return *backend_.memory_graph(); }

  GraphBackend backend_;
};

TEST_F(PeerCounts, CountsParallelEdgesByTargetAndBySource) {
  const NodeIndex a = node(), b = node(), c = node();
  edge(a, b);
  edge(a, b);
  edge(c, b);
  edge(a, c, kU);
  // Outgoing is keyed by the target and Incoming by the source: two a-b edges and one c-b edge
  // give b 3 one way, and a 2 with c 1 the other. The kU edge adds nothing to the kT table.
  EXPECT_EQ(memory_graph_peer_count_map(graph(), kT, Direction::Outgoing), (PeerCountMap{{b, 3}}));
  EXPECT_EQ(memory_graph_peer_count_map(graph(), kT, Direction::Incoming), (PeerCountMap{{a, 2}, {c, 1}}));
  EXPECT_EQ(*storage_peer_count_map_outgoing(backend_, kT), (PeerCountMap{{b, 3}}));
  EXPECT_EQ(*storage_peer_count_map(backend_, kT, Direction::Incoming, std::nullopt), (PeerCountMap{{a, 2}, {c, 1}}));
}

// Narrowed to a peer type, an edge counts for its target only when its source is of the type, and for its
// source only when its target is; the unnarrowed table stays as it was, and an added edge empties both.
TEST_F(PeerCounts, APeerTypeNarrowsEachDirectionByTheOtherEnd) {
  const InternedKey kOther = InternedKey::from_name("Other");
  const NodeIndex a = node(), b = node(), m = node(kOther);
  edge(a, b);
  edge(m, b);
  edge(m, b);
  edge(b, m);
  edge(a, m, kU);
  // The first dereference opens the result, the arrow then goes through the shared pointer it
  // holds.
  auto narrowed = [&](Direction direction, InternedKey peer) {
    return (*storage_peer_counts(backend_, kT, direction, std::nullopt, peer))->to_map();
  };
  // Of the kT edges, a-b and b-m start at a kNode node, hence one each for b and m; a-m is of type
  // kU and stays out.
  EXPECT_EQ(narrowed(Direction::Outgoing, kNode), (PeerCountMap{{b, 1}, {m, 1}}));
  EXPECT_EQ(narrowed(Direction::Outgoing, kOther), (PeerCountMap{{b, 2}}));
  // Here the target must be a kNode node: a-b counts for a, and the two m-b edges count for m.
  EXPECT_EQ(narrowed(Direction::Incoming, kNode), (PeerCountMap{{a, 1}, {m, 2}}));
  EXPECT_EQ(narrowed(Direction::Incoming, kOther), (PeerCountMap{{b, 1}}));
  EXPECT_EQ((*storage_peer_counts(backend_, kT, Direction::Outgoing, std::nullopt))->to_map(),
            (PeerCountMap{{b, 3}, {m, 1}}));
  // Four narrowed reads leave two entries, so the directions do not each take one of their own.
  EXPECT_EQ(graph().labelled_peer_counts.size(), 2u);
  edge(a, b);
  EXPECT_EQ(graph().labelled_peer_counts.size(), 0u);
  EXPECT_EQ(narrowed(Direction::Outgoing, kNode), (PeerCountMap{{b, 2}, {m, 1}}));
}

TEST_F(PeerCounts, ASelfLoopCountsOnceInBothDirections) {
  const NodeIndex a = node();
  edge(a, a);
  // One table carries both directions, so a single build answers both lines below.
  auto table = *memory_graph_peer_counts(graph(), kT, std::nullopt);
  EXPECT_EQ(table->map(Direction::Outgoing)->to_map(), (PeerCountMap{{a, 1}}));
  EXPECT_EQ(table->map(Direction::Incoming)->to_map(), (PeerCountMap{{a, 1}}));
}

TEST_F(PeerCounts, AnEmptyTableIsCachedAndHandedOutShared) {
  node();
  auto first = *memory_graph_peer_counts(graph(), kT, std::nullopt);
  EXPECT_TRUE(first->map(Direction::Outgoing)->empty());
  // A table without counts still takes a cache slot, and the next read finds it instead of
  // building again.
  EXPECT_EQ(graph().peer_counts.size(), 1u);
  auto second = *storage_peer_counts(backend_, kT, Direction::Outgoing, std::nullopt);
  EXPECT_EQ(second.get(), first->map(Direction::Outgoing).get());
}

TEST_F(PeerCounts, AnAddedEdgeEmptiesTheCacheAndAHeldTableKeepsItsCounts) {
  const NodeIndex a = node(), b = node();
  edge(a, b);
  // The held pointer shares ownership, so this table outlives the emptied cache.
  auto before = *storage_peer_counts(backend_, kT, Direction::Outgoing, std::nullopt);
  edge(a, b);
  EXPECT_EQ(graph().peer_counts.size(), 0u);
  auto after = *storage_peer_counts(backend_, kT, Direction::Outgoing, std::nullopt);
  EXPECT_EQ(before->count(b), 1u);
  EXPECT_EQ(after->count(b), 2u);
}

TEST_F(PeerCounts, APassedDeadlineTimesOutOnlyWhenThereIsAnEdge) {
  const Deadline past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const NodeIndex a = node();
  auto empty = memory_graph_peer_counts(graph(), kT, past);
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)->map(Direction::Outgoing)->empty());

  // The edge is of another type than the one asked for: having an edge at all is enough for the
  // deadline to be looked at.
  edge(a, a, kU);
  auto timed_out = storage_peer_counts(backend_, kT, Direction::Outgoing, past);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().text(), "Query timed out");
  // The edge added above emptied the cache, so zero here shows that the timed-out build stored
  // nothing.
  EXPECT_EQ(graph().peer_counts.size(), 0u);
}

TEST_F(PeerCounts, ConcurrentBuildersEndWithOneStoredTable) {
  const NodeIndex a = node(), b = node();
  for (int i = 0; i < 1000; ++i) edge(a, b);
  const GraphBackend& shared = backend_;
  std::vector<std::shared_ptr<const PeerCountTable>> seen(4);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element of seen, which needs no lock; the joins below must come
    // before seen is read.
    readers.emplace_back([&, i] { seen[i] = *memory_graph_peer_counts(*shared.memory_graph(), kT, std::nullopt); });
  }
  for (auto& reader : readers) reader.join();
  auto stored = *memory_graph_peer_counts(graph(), kT, std::nullopt);
  EXPECT_EQ(graph().peer_counts.size(), 1u);
  // The first builder to insert wins; every other one drops its own table and hands out the stored one.
  for (const auto& table : seen) EXPECT_EQ(table, stored);
  EXPECT_EQ(stored->map(Direction::Outgoing)->count(b), 1000u);
}

TEST(TypeAdjacency, PacksListsInNodeOrder) {
  EdgeListsByNode lists;
  lists[7] = {4, 9};
  lists[2] = {1};
  TypeAdjacency adjacency = build_peer_counts(std::move(lists));
  EXPECT_EQ(adjacency.nodes, (std::vector<NodeIndex>{2, 7}));
  // Edges of nodes[i] run from offsets[i] up to offsets[i + 1]: node 7 is at position 1, so its
  // edges are at 1 and 2, which are 4 and 9.
  EXPECT_EQ(adjacency.offsets, (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(adjacency.edges, (std::vector<EdgeIndex>{1, 4, 9}));

  TypeAdjacency empty = build_peer_counts({});
  EXPECT_TRUE(empty.nodes.empty());
  // There is one offset more than there are nodes, so no nodes still leave the leading zero.
  EXPECT_EQ(empty.offsets, (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace tessel::graph::storage
