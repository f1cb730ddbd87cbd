#include "graph/storage/slot_ranges.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "storage_kinds.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using testing::kCalls;
using testing::kDefines;
using testing::kFile;
using testing::kFunction;

// Five node slots, the second vacant and the last live; three edge slots, the first vacant and the last live.
// Node 4 alone is a Function; the last edge alone DEFINES.
GraphBackend slots_ending_live() {
  GraphBackend backend;
  NodeRecord file;
  file.node_type = kFile;
  NodeRecord function;
  function.node_type = kFunction;
  const NodeIndex a = storage_add_node(backend, file);
  const NodeIndex gone = storage_add_node(backend, file);
  const NodeIndex c = storage_add_node(backend, file);
  storage_add_node(backend, file);
  const NodeIndex last = storage_add_node(backend, function);
  const EdgeIndex first = storage_add_edge(backend, a, c, EdgeRecord{{}, kCalls});
  storage_add_edge(backend, c, last, EdgeRecord{{}, kCalls});
  storage_add_edge(backend, last, a, EdgeRecord{{}, kDefines});
  storage_remove_edge(backend, first);
  storage_remove_node(backend, gone);
  return backend;
}

struct SlotRangesCase {
  std::string name;
  std::function<testing::MadeStorage()> make;
  int wrappers;
  bool offered;
  std::size_t range_slots;
  // What each range found, in slot order: the live nodes with their types, the live edges with theirs.
  std::vector<std::vector<std::pair<NodeIndex, InternedKey>>> nodes;
  std::vector<std::vector<std::pair<EdgeIndex, InternedKey>>> edges;
};

void PrintTo(const SlotRangesCase& c, std::ostream* out) { *out << c.name; }

testing::MadeStorage ranges_memory() { return testing::as_memory(slots_ending_live()); }
testing::MadeStorage ranges_fork() { return testing::as_fork(slots_ending_live()); }
testing::MadeStorage ranges_mapped() { return testing::as_mapped(slots_ending_live()); }
testing::MadeStorage ranges_disk() { return testing::as_disk(slots_ending_live()); }

class SlotRangesOffered : public ::testing::TestWithParam<SlotRangesCase> {};

// Every slot lies in one range, vacant ones included, so the ranges reach the last live node and edge; each
// range answers what it found on its own, whichever thread walked it.
TEST_P(SlotRangesOffered, CutEverySlotIntoRangesInSlotOrder) {
  const SlotRangesCase& c = GetParam();
  const testing::MadeStorage made = c.make();
  const GraphBackend backend = testing::wrapped_in_recordings(made.backend, c.wrappers);
  const auto ranges = SlotRanges::of(backend, c.range_slots);
  ASSERT_EQ(ranges.has_value(), c.offered);
  if (!ranges) return;
  using FoundNodes = std::vector<std::pair<NodeIndex, InternedKey>>;
  using FoundEdges = std::vector<std::pair<EdgeIndex, InternedKey>>;
  EXPECT_EQ(ranges->gather_nodes<FoundNodes>(3, [](NodeIndex node, const NodeRecord& record, FoundNodes& found) {
    found.emplace_back(node, record.node_type);
  }), c.nodes);
  EXPECT_EQ(ranges->gather_edges<FoundEdges>(3, [](EdgeIndex edge, const EdgeRecord& record, FoundEdges& found) {
    found.emplace_back(edge, record.connection_type);
  }), c.edges);
}

using RangeNodes = std::vector<std::vector<std::pair<NodeIndex, InternedKey>>>;
using RangeEdges = std::vector<std::vector<std::pair<EdgeIndex, InternedKey>>>;
const RangeNodes kOneNodeRange = {{{0, kFile}, {2, kFile}, {3, kFile}, {4, kFunction}}};
const RangeEdges kOneEdgeRange = {{{1, kCalls}, {2, kDefines}}};
// Ranges of two slots: [0, 2), [2, 4), [4, 5) of the nodes, [0, 2), [2, 3) of the edges.
const RangeNodes kNodePairs = {{{0, kFile}}, {{2, kFile}, {3, kFile}}, {{4, kFunction}}};
const RangeEdges kEdgePairs = {{{1, kCalls}}, {{2, kDefines}}};
// Ranges of three slots: [0, 3), [3, 5) of the nodes, one range of the edges.
const RangeNodes kNodeTriples = {{{0, kFile}, {2, kFile}}, {{3, kFile}, {4, kFunction}}};

INSTANTIATE_TEST_SUITE_P(
    Storages, SlotRangesOffered,
    ::testing::Values(
        //             name                  make        wrappers offered range nodes edges
        SlotRangesCase{"memory", ranges_memory, 0, true, SlotRanges::kRangeSlots, kOneNodeRange, kOneEdgeRange},
        SlotRangesCase{"memory_in_pairs", ranges_memory, 0, true, 2, kNodePairs, kEdgePairs},
        SlotRangesCase{"memory_in_triples", ranges_memory, 0, true, 3, kNodeTriples, kOneEdgeRange},
        SlotRangesCase{"wrapped_memory_in_pairs", ranges_memory, 2, true, 2, kNodePairs, kEdgePairs},
        SlotRangesCase{"mapped", ranges_mapped, 0, true, SlotRanges::kRangeSlots, kOneNodeRange, kOneEdgeRange},
        SlotRangesCase{"wrapped_mapped_in_pairs", ranges_mapped, 2, true, 2, kNodePairs, kEdgePairs},
        SlotRangesCase{"fork", ranges_fork, 0, false, 2, {}, {}},
        SlotRangesCase{"wrapped_fork", ranges_fork, 1, false, 2, {}, {}},
        SlotRangesCase{"disk", ranges_disk, 0, false, 2, {}, {}},
        SlotRangesCase{"wrapped_disk", ranges_disk, 2, false, 2, {}, {}}),
    [](const ::testing::TestParamInfo<SlotRangesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
