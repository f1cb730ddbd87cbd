#include "graph/storage/stable_graph_bulk_fill.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <set>
#include <vector>

#include "error/internal_fault.hpp"
#include "stable_graph_test_support.hpp"

namespace tessel::graph::storage {
namespace {

using testing::chain;
using testing::edge_record;
using testing::kNode;

NodeRecord node_record(std::int64_t id) {
  return NodeRecord{datatypes::Value::int64(id), datatypes::Value::null(), kNode, PropertyMap{}};
}

// A file's slots: 'L' a live node slot, 'V' a vacant one; each edge slot live (source, target) or vacant.
struct Layout {
  std::string name;
  std::string nodes;
  std::vector<std::optional<std::pair<NodeIndex, NodeIndex>>> edges;
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// The slots added one at a time, vacant ones as placeholders (a placeholder edge is a self-loop on the next
// live edge's source), then the placeholders removed in ascending order: the graph a bulk fill must equal.
StableGraph one_by_one(const Layout& layout) {
  StableGraph graph;
  for (std::size_t n = 0; n < layout.nodes.size(); ++n) graph.add_node(node_record(static_cast<std::int64_t>(n)));
  std::vector<EdgeIndex> placeholders;
  std::size_t pending = 0;
  for (const auto& edge : layout.edges) {
    if (!edge) {
      ++pending;
      continue;
    }
    for (; pending > 0; --pending) placeholders.push_back(graph.add_edge(edge->first, edge->first, edge_record()));
    graph.add_edge(edge->first, edge->second, edge_record());
  }
  for (EdgeIndex e : placeholders) graph.remove_edge(e);
  for (std::size_t n = 0; n < layout.nodes.size(); ++n) {
    if (layout.nodes[n] == 'V') graph.remove_node(static_cast<NodeIndex>(n));
  }
  return graph;
}

// `reserve` (in eighths of the slots the layout has) allocates that many slots before each part is
// filled, as a load does when a count is announced: too few, exactly enough or too many must all leave
// the graph the one grown slot by slot.
StableGraph bulk(const Layout& layout, std::size_t reserve_eighths = 0) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  fill.reserve_nodes(layout.nodes.size() * reserve_eighths / 8);
  for (std::size_t n = 0; n < layout.nodes.size(); ++n) {
    if (layout.nodes[n] == 'V') {
      fill.push_vacant_node();
    } else {
      fill.push_node(node_record(static_cast<std::int64_t>(n)));
    }
  }
  fill.reserve_edges(layout.edges.size() * reserve_eighths / 8);
  for (const auto& edge : layout.edges) {
    if (edge) {
      fill.push_edge(edge->first, edge->second, edge_record());
    } else {
      fill.push_vacant_edge();
    }
  }
  fill.finish();
  return graph;
}

// The same slots from a source that lists its live nodes first and its holes after them.
StableGraph bulk_spread(const Layout& layout) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  std::vector<std::uint32_t> holes;
  for (std::size_t n = 0; n < layout.nodes.size(); ++n) {
    if (layout.nodes[n] == 'V') {
      holes.push_back(static_cast<std::uint32_t>(n));
    } else {
      fill.push_node(node_record(static_cast<std::int64_t>(n)));
    }
  }
  fill.spread_nodes_around(holes);
  for (const auto& edge : layout.edges) {
    if (edge) {
      fill.push_edge(edge->first, edge->second, edge_record());
    } else {
      fill.push_vacant_edge();
    }
  }
  fill.finish();
  return graph;
}

// The first half of the node slots and the first `placed` edge slots put into their slots by index, edge
// slots last first and from two threads, then
// the rest pushed in order, as a load decoding runs of slots on several threads does.
StableGraph bulk_placed(const Layout& layout, std::size_t placed) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  // The first half of the node slots placed last first, the rest pushed.
  const std::size_t placed_nodes = layout.nodes.size() / 2;
  fill.reserve_nodes(placed_nodes);
  for (std::size_t n = placed_nodes; n-- > 0;) {
    if (layout.nodes[n] == 'V') {
      fill.place_vacant_node(static_cast<NodeIndex>(n));
    } else {
      fill.place_node(static_cast<NodeIndex>(n), node_record(static_cast<std::int64_t>(n)));
    }
  }
  fill.adopt_placed_nodes(placed_nodes);
  for (std::size_t n = placed_nodes; n < layout.nodes.size(); ++n) {
    if (layout.nodes[n] == 'V') {
      fill.push_vacant_node();
    } else {
      fill.push_node(node_record(static_cast<std::int64_t>(n)));
    }
  }
  placed = std::min(placed, layout.edges.size());
  fill.reserve_edges(placed);
  const auto place = [&](std::size_t parity) {
    for (std::size_t e = placed; e-- > 0;) {
      if (e % 2 != parity) continue;
      const auto& edge = layout.edges[e];
      if (edge) {
        fill.place_edge(static_cast<EdgeIndex>(e), edge->first, edge->second, edge_record());
      } else {
        fill.place_vacant_edge(static_cast<EdgeIndex>(e));
      }
    }
  };
  {
    std::jthread odd(place, 1);
    place(0);
  }
  fill.adopt_placed_edges(placed);
  for (std::size_t e = placed; e < layout.edges.size(); ++e) {
    const auto& edge = layout.edges[e];
    if (edge) {
      fill.push_edge(edge->first, edge->second, edge_record());
    } else {
      fill.push_vacant_edge();
    }
  }
  fill.finish();
  return graph;
}

// Vacant node slots after the last live one are dropped by the spread.
Layout without_trailing_holes(Layout layout) {
  while (!layout.nodes.empty() && layout.nodes.back() == 'V') layout.nodes.pop_back();
  return layout;
}

// Everything a reader sees: slot counts, which slots are live, each live node's id and chains, each live
// edge's endpoints.
std::string picture(const StableGraph& graph) {
  std::string out = "nodes " + std::to_string(graph.node_count()) + "/" + std::to_string(graph.node_slot_count()) +
                    " edges " + std::to_string(graph.edge_count()) + "/" + std::to_string(graph.edge_slot_count()) + "\n";
  for (NodeIndex n = 0; n < graph.node_slot_count(); ++n) {
    const NodeRecord* record = graph.node(n);
    if (record == nullptr) {
      out += "n" + std::to_string(n) + " vacant\n";
      continue;
    }
    out += "n" + std::to_string(n) + " id " + std::to_string(record->id().as_int64()) + " out";
    for (EdgeIndex e : chain(graph, n, Direction::Outgoing)) out += " " + std::to_string(e);
    out += " in";
    for (EdgeIndex e : chain(graph, n, Direction::Incoming)) out += " " + std::to_string(e);
    out += "\n";
  }
  for (EdgeIndex e = 0; e < graph.edge_slot_count(); ++e) {
    if (!graph.edge_live(e)) {
      out += "e" + std::to_string(e) + " vacant\n";
      continue;
    }
    out += "e" + std::to_string(e) + " " + std::to_string(graph.edge_source(e)) + "->" +
           std::to_string(graph.edge_target(e)) + "\n";
  }
  return out;
}

// Later writes follow the free lists: the slots they take, and the chains they leave, must match too.
std::string after_writes(StableGraph graph) {
  std::string out;
  std::vector<NodeIndex> added;
  for (int i = 0; i < 4; ++i) {
    added.push_back(graph.add_node(node_record(100 + i)));
    out += "node " + std::to_string(added.back()) + "\n";
  }
  for (int i = 0; i < 4; ++i) out += "edge " + std::to_string(graph.add_edge(added[0], added[i], edge_record())) + "\n";
  // Removing a node with edges frees its chains; the next edges reuse those slots.
  for (NodeIndex n = 0; n < graph.node_slot_count(); ++n) {
    if (graph.node_live(n) && graph.first_edge(n, Direction::Outgoing) != kNoIndex && n != added[0]) {
      graph.remove_node(n);
      out += "removed " + std::to_string(n) + "\n";
      break;
    }
  }
  for (int i = 0; i < 3; ++i) out += "edge " + std::to_string(graph.add_edge(added[1], added[2], edge_record())) + "\n";
  return out + picture(graph);
}

class BulkFill : public ::testing::TestWithParam<Layout> {};

TEST_P(BulkFill, EqualsTheGraphOfOneByOneAddsAndPlaceholderRemovals) {
  const Layout& layout = GetParam();
  const StableGraph expected = one_by_one(layout);
  const StableGraph filled = bulk(layout);
  EXPECT_EQ(picture(filled), picture(expected));
  EXPECT_EQ(after_writes(bulk(layout)), after_writes(one_by_one(layout)));
}

TEST_P(BulkFill, SlotsReservedAheadChangeNothing) {
  const std::string expected = picture(one_by_one(GetParam()));
  for (const std::size_t eighths : {1u, 4u, 8u, 16u}) {
    EXPECT_EQ(picture(bulk(GetParam(), eighths)), expected) << eighths << " eighths reserved";
    EXPECT_EQ(after_writes(bulk(GetParam(), eighths)), after_writes(one_by_one(GetParam()))) << eighths << " eighths reserved";
  }
}

TEST_P(BulkFill, SlotsPlacedOutOfOrderThenPushedEqualTheSlotsPushedInOrder) {
  const Layout& layout = GetParam();
  const std::string expected = picture(one_by_one(layout));
  const std::string expected_after_writes = after_writes(one_by_one(layout));
  for (const std::size_t placed : {std::size_t{0}, layout.edges.size() / 2, layout.edges.size()}) {
    EXPECT_EQ(picture(bulk_placed(layout, placed)), expected) << placed << " placed";
    EXPECT_EQ(after_writes(bulk_placed(layout, placed)), expected_after_writes) << placed << " placed";
  }
}

TEST_P(BulkFill, LiveNodesSpreadAroundTheirHolesEqualTheSameSlotsInOrder) {
  const Layout trimmed = without_trailing_holes(GetParam());
  EXPECT_EQ(picture(bulk_spread(GetParam())), picture(one_by_one(trimmed)));
  EXPECT_EQ(after_writes(bulk_spread(GetParam())), after_writes(one_by_one(trimmed)));
}

using Edge = std::optional<std::pair<NodeIndex, NodeIndex>>;
const Edge kVacant = std::nullopt;
Edge edge(NodeIndex s, NodeIndex t) { return std::pair{s, t}; }

// More edges than the fill keeps queued, on few nodes so that chains interleave: every fifth node slot and
// every seventh edge slot vacant, endpoints from a fixed linear congruential sequence.
Layout long_layout() {
  Layout layout{"MoreEdgesThanTheQueueHolds", std::string(30, 'L'), {}};
  std::vector<NodeIndex> live;
  for (std::size_t n = 0; n < layout.nodes.size(); ++n) {
    if (n % 5 == 3) {
      layout.nodes[n] = 'V';
    } else {
      live.push_back(static_cast<NodeIndex>(n));
    }
  }
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) % live.size(); };
  for (int e = 0; e < 300; ++e) {
    if (e % 7 == 2) {
      layout.edges.push_back(kVacant);
      continue;
    }
    const NodeIndex source = live[next()];
    layout.edges.push_back(edge(source, live[next()]));
  }
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BulkFill,
    ::testing::Values(Layout{"Empty", "", {}}, Layout{"NodesOnly", "LLL", {}},
                      Layout{"NodeHolesNoEdges", "LVLVVL", {}},
                      Layout{"TrailingNodeHoles", "VLLVLVV", {edge(4, 1), edge(1, 2)}},
                      Layout{"OnlyHoles", "VVV", {}},
                      Layout{"DenseWithSelfLoops", "LLLL", {edge(0, 1), edge(1, 1), edge(0, 2), edge(2, 0), edge(3, 3), edge(0, 1)}},
                      Layout{"NodeHolesBetweenEdgeEndpoints", "VLVLLVL", {edge(1, 3), edge(6, 1), edge(4, 4), edge(1, 6)}},
                      Layout{"VacantEdgeSlotsBeforeAndBetweenLiveOnes", "LLLVL",
                             {kVacant, kVacant, edge(0, 1), kVacant, edge(4, 2), edge(2, 2), kVacant, kVacant, kVacant, edge(1, 0)}},
                      Layout{"ManyEdgesOnOneNode", "LVL", {edge(0, 2), edge(0, 2), kVacant, edge(2, 0), edge(0, 0), edge(0, 2), kVacant, edge(2, 2)}},
                      long_layout()),
    [](const auto& info) { return info.param.name; });

TEST(BulkFill, AnEdgeToAVacantOrMissingNodeSlotIsAFault) {
  for (NodeIndex endpoint : {NodeIndex{1}, NodeIndex{7}}) {
    StableGraph graph;
    StableGraphBulkFill fill(graph);
    fill.push_node(node_record(0));
    fill.push_vacant_node();
    EXPECT_FALSE(fill.node_live(endpoint));
    try {
      fill.push_edge(0, endpoint, edge_record());
      FAIL() << "endpoint " << endpoint;
    } catch (const error::InternalFault& fault) {
      EXPECT_EQ(fault.message(), "edge endpoint " + std::to_string(endpoint) + " is not a live node");
    }
    EXPECT_EQ(graph.edge_count(), 0u);
  }
}

// Once edges start, liveness is answered from bits: across word borders, for the last slot and beyond it,
// it must answer what it answered before.
TEST(BulkFill, NodeLivenessIsKeptWhenEdgesStart) {
  const std::set<NodeIndex> holes = {0, 62, 63, 64, 65, 127, 128, 190};
  constexpr NodeIndex kSlots = 193;
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  for (NodeIndex n = 0; n < kSlots; ++n) {
    if (holes.contains(n)) {
      fill.push_vacant_node();
    } else {
      fill.push_node(node_record(n));
    }
  }
  std::vector<bool> before;
  for (NodeIndex n = 0; n < kSlots + 70; ++n) before.push_back(fill.node_live(n));
  fill.push_edge(1, kSlots - 1, edge_record());
  for (NodeIndex n = 0; n < kSlots + 70; ++n) {
    EXPECT_EQ(fill.node_live(n), before[n]) << "slot " << n;
    EXPECT_EQ(fill.node_live(n), n < kSlots && !holes.contains(n)) << "slot " << n;
  }
  EXPECT_THROW(fill.push_edge(1, 64, edge_record()), error::InternalFault);
}

TEST(BulkFill, ANodeAfterTheFirstEdgeOrANonEmptyGraphIsAFault) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  fill.push_node(node_record(0));
  fill.push_edge(0, 0, edge_record());
  EXPECT_THROW(fill.push_node(node_record(1)), error::InternalFault);
  EXPECT_THROW(fill.push_vacant_node(), error::InternalFault);
  fill.finish();
  EXPECT_THROW(StableGraphBulkFill{graph}, error::InternalFault);
}

}  // namespace
}  // namespace tessel::graph::storage
