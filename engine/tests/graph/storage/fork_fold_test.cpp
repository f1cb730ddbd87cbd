/*
 * Runs the same writes on a plain memory graph and on a fork over a shared base, and expects equal
 * answers, contents and free slots. The fork keeps its changes in an overlay, which is then folded
 * into a copy of the base, or into the base itself when nobody else holds it. A fold works only if
 * the target would allocate the very indices the fork already handed out. Further tests pin down
 * slot reuse, the node bound, a refused fold and the fold that a large overlay sets off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph_picture.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using testing::kCalls;
using testing::kItem;
using testing::kName;
using testing::kWeight;
using testing::edge_of;

// The base holds only kCalls edges, so an edge of this type must come from a write sequence.
constexpr InternedKey kUses = InternedKey::from_name("USES");

// Id, title and name all derive from one number, so a mixed-up record shows in the picture:
// item(3) has id 3, title t3 and name n3.
NodeRecord item(std::int64_t id) {
  PropertyMap properties;
  properties.emplace(kName, Value::string("n" + std::to_string(id)));
  return NodeRecord{Value::int64(id), Value::string("t" + std::to_string(id)), kItem, std::move(properties)};
}

std::string picture(const GraphBackend& backend) { return testing::graph_picture(backend); }

// The free lists are printed in their stored order, not sorted, because that order decides which
// slot the next add takes. The graph picture does not show them.
std::string mirror_picture(const SlotMirror& mirror) {
  std::string out = mirror.synced ? "synced nodes[" : "unsynced nodes[";
  for (std::uint32_t n : mirror.free_nodes) out += std::to_string(n) + ",";
  out += "] edges[";
  for (std::uint32_t e : mirror.free_edges) out += std::to_string(e) + ",";
  return out + "]";
}

// A base of six nodes and seven edges (a self-loop and parallel edges among them) with node 2 and edges 1
// and 5 removed, so the fork starts with vacant slots to reuse.
std::shared_ptr<MemoryGraph> make_base() {
  GraphBackend backend;
  for (std::int64_t id = 0; id < 6; ++id) storage_add_node(backend, item(id));
  // Edge indices follow this list from 0, and so do the weights. Edge 1 is 0->2 and edge 5 is
  // 2->5, so removing node 2 later takes edge 5 with it. Five edges stay: 0, 2, 3, 4 and 6.
  const std::vector<std::pair<NodeIndex, NodeIndex>> links{{0, 1}, {0, 2}, {1, 1}, {3, 4}, {3, 4}, {2, 5}, {4, 0}};
  std::int64_t weight = 0;
  for (auto [source, target] : links) storage_add_edge(backend, source, target, edge_of(kCalls, weight++));
  storage_remove_edge(backend, 1);
  storage_remove_node(backend, 2);
  // The copy gives the returned graph a single owner, which the in-place fold test depends on.
  auto graph = std::make_shared<MemoryGraph>(*backend.memory_graph());
  return graph;
}

// One write sequence; every step returns what the write answered (an index, a removed record's id, ...),
// which must agree between the fork and the direct graph.
struct ForkWriteCase {
  // Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
  std::string name;
  // Run once on each backend, so it must depend on nothing but the backend it is given.
  std::function<std::vector<std::string>(GraphBackend&)> writes;
};

std::string answered(std::optional<NodeRecord> removed) {
  return removed ? datatypes::value_debug(removed->id()) : std::string("none");
}
std::string answered(std::optional<EdgeRecord> removed) {
  if (!removed) return "none";
  // An edge whose properties were cleared answers differently from an edge that was not there.
  return removed->properties.empty() ? std::string("no properties") : datatypes::value_debug(removed->properties[0].second);
}

const std::vector<ForkWriteCase>& write_cases() {
  static const std::vector<ForkWriteCase> cases{
      {"AddsReuseVacantSlotsThenAppend",
       [](GraphBackend& b) {
         std::vector<std::string> out;
         // Node 2 is the only vacancy, so the adds give 2, 6 and 7. The edges below need node 6 to
         // exist; they fill vacant slots 1 and 5 and then append 7.
         for (std::int64_t id = 10; id < 13; ++id) out.push_back(std::to_string(storage_add_node(b, item(id))));
         for (std::int64_t w = 20; w < 23; ++w) out.push_back(std::to_string(storage_add_edge(b, 0, 6, edge_of(kUses, w))));
         return out;
       }},
      {"RemoveNodeWithSelfLoopAndParallelEdges",
       [](GraphBackend& b) {
         // Elements of a braced list are evaluated left to right, so these writes run in the order
         // written. Node 1 takes its self-loop with it and node 3 both parallel edges; the second
         // removal of 3 finds nothing. The last edge names slots 3 and 1, so it relies on the two
         // adds refilling those and not the older vacancy, 2.
         return std::vector<std::string>{answered(storage_remove_node(b, 1)), answered(storage_remove_node(b, 3)),
                                         answered(storage_remove_node(b, 3)), std::to_string(storage_add_node(b, item(30))),
                                         std::to_string(storage_add_node(b, item(31))),
                                         std::to_string(storage_add_edge(b, 3, 1, edge_of(kUses, 5)))};
       }},
      {"RemoveHighestNodeThenAdd",
       [](GraphBackend& b) {
         // Node 5 has no edges left and is the highest slot. With 2 and 5 vacant, three adds fill
         // both and append one at 6.
         return std::vector<std::string>{answered(storage_remove_node(b, 5)), std::to_string(storage_add_node(b, item(40))),
                                         std::to_string(storage_add_node(b, item(41))),
                                         std::to_string(storage_add_node(b, item(42)))};
       }},
      {"AddedEdgeRemovedAndSlotReused",
       [](GraphBackend& b) {
         // The new node fills base slot 2, so an added record stands where the base has a vacancy.
         // Its first edge is removed twice, the second time answering none. Removing the node then
         // takes the self-loop and the remaining edge with it.
         const NodeIndex fresh = storage_add_node(b, item(50));
         const EdgeIndex first = storage_add_edge(b, fresh, 0, edge_of(kUses, 1));
         const EdgeIndex second = storage_add_edge(b, 0, fresh, edge_of(kUses, 2));
         return std::vector<std::string>{std::to_string(first), std::to_string(second),
                                         answered(storage_remove_edge(b, first)), answered(storage_remove_edge(b, first)),
                                         std::to_string(storage_add_edge(b, fresh, fresh, edge_of(kCalls, 3))),
                                         answered(storage_remove_node(b, fresh)),
                                         std::to_string(storage_add_node(b, item(51)))};
       }},
      {"AppendedRunBrokenInTheMiddle",
       [](GraphBackend& b) {
         std::vector<std::string> out;
         // Six adds give 2 and then the run 6 to 10. Removing 8 splits that run and removing 10
         // shortens its end, leaving 9 cut off from 6 and 7. The edge 9->10 relies on the next add
         // refilling slot 10.
         for (std::int64_t id = 60; id < 66; ++id) out.push_back(std::to_string(storage_add_node(b, item(id))));
         out.push_back(answered(storage_remove_node(b, 8)));
         out.push_back(answered(storage_remove_node(b, 10)));
         out.push_back(std::to_string(storage_add_node(b, item(66))));
         out.push_back(std::to_string(storage_add_edge(b, 9, 10, edge_of(kCalls, 9))));
         return out;
       }},
      {"RecordWritesOnBaseAndAddedNodes",
       [](GraphBackend& b) {
         const NodeIndex fresh = storage_add_node(b, item(70));
         storage_set_node_title(b, 0, Value::string("renamed"));
         storage_set_node_property(b, 4, kWeight, Value::int64(4));
         storage_set_node_property(b, fresh, kWeight, Value::int64(5));
         const auto old = storage_remove_node_property(b, 3, kName);
         // The name is already gone, so the second removal must report that nothing was there, on
         // the fork as well, where the base still holds the old value.
         const auto missing = storage_remove_node_property(b, 3, kName);
         // These writes go through a pointer to the record. On the fork they must reach a record
         // of its own: the base is pictured again afterwards and must not have changed.
         storage_edge_weight_mut(b, 3)->properties.emplace_back(kName, Value::string("changed"));
         storage_edge_weight_mut(b, 0)->connection_type = kUses;
         return std::vector<std::string>{std::to_string(fresh), old ? datatypes::value_debug(*old) : "none",
                                         missing ? "present" : "none"};
       }},
      {"ChangedBaseEdgeThenRemoved",
       [](GraphBackend& b) {
         // Edge 4 is changed first and later removed along with node 4, so the fold must not bring
         // it back. The count is taken between the two removals, when edges 0, 3, 4 and 6 are
         // left, and answers 4.
         storage_edge_weight_mut(b, 4)->properties.clear();
         return std::vector<std::string>{answered(storage_remove_edge(b, 2)), std::to_string(storage_edge_count(b)),
                                         answered(storage_remove_node(b, 4)),
                                         std::to_string(storage_add_edge(b, 0, 3, edge_of(kCalls, 8)))};
       }},
  };
  return cases;
}

void PrintTo(const ForkWriteCase& c, std::ostream* out) { *out << c.name; }

class ForkAgainstDirect : public ::testing::TestWithParam<ForkWriteCase> {};

TEST_P(ForkAgainstDirect, FoldBackLeavesWhatDirectWritesLeave) {
  const std::shared_ptr<MemoryGraph> base = make_base();
  // The picture is taken from a copy, so no second backend ever holds the base.
  const std::string base_before = picture(GraphBackend(std::make_shared<MemoryGraph>(*base)));

  // The direct graph writes to its own copy, while the fork below shares the base itself.
  GraphBackend direct(std::make_shared<MemoryGraph>(*base));
  GraphBackend forked(std::make_shared<ForkOverlay>(base));
  const std::vector<std::string> direct_answers = GetParam().writes(direct);
  const std::vector<std::string> forked_answers = GetParam().writes(forked);
  EXPECT_EQ(forked_answers, direct_answers);
  ASSERT_EQ(forked.kind(), BackendKind::Forked);
  // Reads through the fork merge the overlay with the base exactly as the direct graph reads.
  EXPECT_EQ(picture(forked), picture(direct));

  // The base is still held elsewhere (`base`), so the fold goes into a copy and the base stays as it was.
  auto copy = fork_flattened_copy(*forked.fork());
  // Making the copy must leave the fork as it was, since the same fork is flattened next.
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ(picture(GraphBackend(*copy)), picture(direct));
  // Replaces the backend's fork with a plain memory graph, so the reads below no longer go through
  // an overlay.
  flatten_fork(forked);
  ASSERT_EQ(forked.kind(), BackendKind::Memory);
  EXPECT_EQ(picture(forked), picture(direct));
  // Two graphs can look alike and still reuse slots in a different order, so the free lists are
  // compared separately.
  EXPECT_EQ(mirror_picture(forked.memory_graph()->slot_mirror), mirror_picture(direct.memory_graph()->slot_mirror));
  EXPECT_EQ(picture(GraphBackend(std::make_shared<MemoryGraph>(*base))), base_before);
  // The next indices agree too: the folded graph's slot reuse is the direct graph's.
  EXPECT_EQ(storage_add_node(forked, item(99)), storage_add_node(direct, item(99)));
}

TEST_P(ForkAgainstDirect, InPlaceFoldWhenTheForkAloneHoldsTheBase) {
  GraphBackend direct(make_base());
  // The base goes straight into the overlay, leaving the fork as its only owner. The direct graph
  // gets a second base built by the same steps.
  GraphBackend forked(std::make_shared<ForkOverlay>(make_base()));
  EXPECT_EQ(GetParam().writes(forked), GetParam().writes(direct));
  // A raw pointer is kept on purpose: a shared_ptr would count as another holder and prevent the
  // in-place fold.
  const MemoryGraph* base = forked.fork()->base.get();
  storage_collapse_fork_if_unique(forked);
  ASSERT_EQ(forked.kind(), BackendKind::Memory);
  // The same address shows that the overlay went into the base itself and not into a copy.
  EXPECT_EQ(forked.memory_graph(), base);
  EXPECT_EQ(picture(forked), picture(direct));
  EXPECT_EQ(mirror_picture(forked.memory_graph()->slot_mirror), mirror_picture(direct.memory_graph()->slot_mirror));
}

INSTANTIATE_TEST_SUITE_P(Sequences, ForkAgainstDirect, ::testing::ValuesIn(write_cases()),
                         [](const ::testing::TestParamInfo<ForkWriteCase>& info) { return info.param.name; });

TEST(ForkOverlay, HandsOutFreedSlotsThenAppendsPastTheHighestLiveSlot) {
  // Base edges 0 to 4 and no vacant slot: removing 2 and adding two edges gives 2 (the freed slot) and 5.
  GraphBackend backend;
  for (int i = 0; i < 2; ++i) storage_add_node(backend, item(i));
  for (int i = 0; i < 5; ++i) storage_add_edge(backend, 0, 1, edge_of(kCalls, i));
  auto base = std::make_shared<MemoryGraph>(*backend.memory_graph());
  GraphBackend forked(std::make_shared<ForkOverlay>(base));
  storage_remove_edge(forked, 2);
  EXPECT_EQ(storage_add_edge(forked, 1, 0, edge_of(kUses, 7)), 2u);
  EXPECT_EQ(storage_add_edge(forked, 1, 0, edge_of(kUses, 8)), 5u);
  std::vector<EdgeIndex> all;
  EdgeReferences edges = storage_edge_references(forked);
  while (auto edge = edges.next()) all.push_back(edge->index);
  // Edges come out in index order, although 2 and 5 live in the overlay and the others in the
  // base.
  EXPECT_EQ(all, (std::vector<EdgeIndex>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(storage_edge_weight(forked, 2)->connection_type, kUses);
  // The base itself never saw the writes.
  EXPECT_EQ(base->graph.edge(2)->connection_type, kCalls);
  EXPECT_EQ(base->graph.edge_count(), 5u);
}

TEST(ForkOverlay, AppendedRunSplitKeepsTheNodeBound) {
  GraphBackend backend;
  for (int i = 0; i < 10; ++i) storage_add_node(backend, item(i));
  ForkOverlay fork(std::make_shared<MemoryGraph>(*backend.memory_graph()));
  // Base slots 0 to 9 are all live, so every add appends and the run grows to the half-open range
  // 10 to 15.
  for (int i = 10; i < 15; ++i) EXPECT_EQ(forked_add_node(fork, item(i)), static_cast<NodeIndex>(i));
  forked_remove_node(fork, 12);
  // Removing 12 from the middle cuts the run to 10 and 11. The nodes above the gap move to the
  // set, and the bound stays one past the highest live node, 14.
  EXPECT_EQ(fork.appended_run_start, 10u);
  EXPECT_EQ(fork.appended_run_end, 12u);
  EXPECT_EQ(fork.appended_set, (std::set<NodeIndex>{13, 14}));
  EXPECT_EQ(fork.node_bound(), 15u);
  // With 14 and 13 gone the set is empty, so the bound drops to the end of the run, 12.
  forked_remove_node(fork, 14);
  forked_remove_node(fork, 13);
  EXPECT_EQ(fork.node_bound(), 12u);
  // Removing the highest base node lowers the bound once nothing above it is live.
  forked_remove_node(fork, 11);
  forked_remove_node(fork, 10);
  forked_remove_node(fork, 9);
  EXPECT_EQ(fork.node_bound(), 9u);
}

TEST(ForkOverlay, FoldBackRefusesALogTheTargetWouldNotReplay) {
  GraphBackend backend;
  for (int i = 0; i < 3; ++i) storage_add_node(backend, item(i));
  auto base = std::make_shared<MemoryGraph>(*backend.memory_graph());
  ForkOverlay fork(base);
  forked_add_node(fork, item(3));
  // A target that already used slot 3 would allocate 4 where the overlay handed out 3.
  MemoryGraph target = *base;
  target.graph.add_node(item(9));
  // The node was added to the graph directly, so the mirror has to be told, or its free slots
  // would no longer match the graph.
  target.slot_mirror.node_added();
  const std::string before = picture(GraphBackend(std::make_shared<MemoryGraph>(target)));
  auto applied = forked_apply_overlay(fork, target);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(), "the overlay handed out node 3, but the fold target would allocate 4");
  // The mismatch must be found before anything is written: the target looks the same and the fork
  // keeps its log entry.
  EXPECT_EQ(picture(GraphBackend(std::make_shared<MemoryGraph>(target))), before);
  EXPECT_EQ(fork.allocation_log.size(), 1u);
}

TEST(ForkOverlay, LargeOverlayFoldsBackAfterAnEdgeWrite) {
  GraphBackend backend;
  storage_add_node(backend, item(0));
  // Nothing else keeps a pointer to this base, so the fork is its only holder.
  GraphBackend forked(std::make_shared<ForkOverlay>(std::make_shared<MemoryGraph>(*backend.memory_graph())));
  // Node additions never run the test; 2,100 of them make an overlay of 4,200 entries, past 4,096.
  for (int i = 1; i <= 2100; ++i) storage_add_node(forked, item(i));
  ASSERT_EQ(forked.kind(), BackendKind::Forked);
  const EdgeIndex edge = storage_add_edge(forked, 0, 1, edge_of(kCalls, 1));
  ASSERT_EQ(forked.kind(), BackendKind::Memory);
  // The index was handed out by the call that also folded the fork, and it must still name the
  // same edge in the folded graph.
  EXPECT_EQ(storage_edge_weight(forked, edge)->connection_type, kCalls);
  EXPECT_EQ(storage_node_count(forked), 2101u);
}

}  // namespace
}  // namespace tessel::graph::storage
