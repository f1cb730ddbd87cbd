#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "graph/storage/chain_edges.hpp"
#include "graph/storage/compact_edges_chain.hpp"
#include "graph/storage/compact_edges_linking.hpp"
#include "graph/storage/stable_graph_bulk_fill.hpp"
#include "stable_graph_test_support.hpp"

namespace tessel::graph::storage {
namespace {

using testing::chain;
using testing::kA;
using testing::edge_of;
using testing::edge_record;
using testing::kCalls;
using testing::kDefines;
using testing::kName;
using testing::kNode;
using testing::kWeight;

NodeRecord node_record(std::int64_t id) {
  return NodeRecord{datatypes::Value::int64(id), datatypes::Value::null(), kNode, PropertyMap{}};
}

// How the records of a loaded graph look: as a file of tables holds them (few with properties), or as a
// built code graph holds them (every edge with properties, many records alike and many not).
enum class Records { FewWithProperties, AllWithProperties, ManyDistinctFirst };

void PrintTo(Records records, std::ostream* out) {
  *out << (records == Records::FewWithProperties ? "FewWithProperties"
           : records == Records::AllWithProperties ? "AllWithProperties"
                                                   : "ManyDistinctFirst");
}

EdgeRecord with_properties(InternedKey type, std::vector<EdgeRecord::Property> properties) {
  return EdgeRecord{EdgeProperties(std::move(properties)), type};
}

// Five nodes and edge slots of two types, a vacant slot between live ones (the next one an add reuses) and
// edges with properties: with few, the first of them after edges without; with all, the first slot holds
// some, and the slots after the first seven repeat records (some alike more often than once, floats of
// either zero that are alike only in value) after, with many distinct, more distinct records than a byte
// can name.
StableGraph loaded(bool in_slots, Records records = Records::FewWithProperties) {
  using datatypes::Value;
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  if (in_slots) fill.keep_edges_in_slots();
  for (int n = 0; n < 5; ++n) fill.push_node(node_record(n));
  const bool all = records != Records::FewWithProperties;
  fill.push_edge(0, 1, all ? edge_of(kCalls, 1) : edge_record());
  fill.push_edge(0, 2, all ? edge_of(kDefines, 1) : EdgeRecord{{}, kDefines});
  fill.push_vacant_edge();
  fill.push_edge(1, 2, edge_of(kCalls, 7));
  fill.push_edge(2, 2, all ? edge_of(kCalls, 1) : edge_record());
  fill.push_edge(3, 0, edge_of(kDefines, 9));
  fill.push_edge(0, 1, all ? with_properties(kCalls, {{kName, Value::string("x")}, {kWeight, Value::int64(1)}})
                           : edge_record());
  if (records == Records::ManyDistinctFirst) {
    for (int e = 0; e < 300; ++e) fill.push_edge(3, 1, edge_of(kCalls, 100 + e));
  }
  if (all) {
    for (int e = 0; e < 60; ++e) {
      switch (e % 5) {
        case 0: fill.push_edge(3, 1, edge_of(kCalls, 1)); break;
        case 1: fill.push_edge(1, 3, with_properties(kDefines, {{kWeight, Value::float64(-0.0)}})); break;
        case 2: fill.push_edge(1, 3, with_properties(kDefines, {{kWeight, Value::float64(0.0)}})); break;
        case 3:
          fill.push_edge(3, 1, with_properties(kCalls, {{kName, Value::string("x")}, {kWeight, Value::int64(1)}}));
          break;
        default:
          fill.push_edge(3, 1, with_properties(kCalls, {{kName, Value::string("x")}, {kA, Value::boolean(e % 2 == 0)},
                                                        {kName, Value::null()}}));
      }
    }
  }
  fill.finish();
  return graph;
}

std::string record_text(const EdgeRecord& record) {
  std::string out = record.connection_type == kCalls ? "CALLS" : record.connection_type == kDefines ? "DEFINES" : "?";
  for (const auto& [key, value] : record.properties) {
    out += " " + key.debug() + "=";
    switch (value.kind()) {
      case datatypes::ValueKind::Int64: out += std::to_string(value.as_int64()); break;
      case datatypes::ValueKind::Float64:
        out += std::string(std::signbit(value.as_float64()) ? "-" : "+") + std::to_string(std::abs(value.as_float64()));
        break;
      case datatypes::ValueKind::String: out += "'" + value.as_string() + "'"; break;
      case datatypes::ValueKind::Boolean: out += value.as_boolean() ? "true" : "false"; break;
      case datatypes::ValueKind::Null: out += "null"; break;
      default: out += "?";
    }
  }
  return out;
}

// Everything a reader sees: counts, chains of every node in both directions (by `next_edge`, by
// `chain_step` and by the walk of `ChainEdges`), each slot's liveness, ends and record.
std::string picture(const StableGraph& graph) {
  std::string out = "nodes " + std::to_string(graph.node_count()) + "/" + std::to_string(graph.node_slot_count()) +
                    " edges " + std::to_string(graph.edge_count()) + "/" + std::to_string(graph.edge_slot_count()) + "\n";
  for (NodeIndex n = 0; n < graph.node_slot_count(); ++n) {
    if (!graph.node_live(n)) {
      out += "n" + std::to_string(n) + " vacant\n";
      continue;
    }
    out += "n" + std::to_string(n);
    for (const Direction direction : {Direction::Outgoing, Direction::Incoming}) {
      out += direction == Direction::Outgoing ? " out" : " in";
      for (EdgeIndex e : chain(graph, n, direction)) out += " " + std::to_string(e);
      out += " |";
      for (EdgeIndex e = graph.first_edge(n, direction); e != kNoIndex;) {
        const StableGraph::ChainStep step = graph.chain_step(e, direction);
        out += " " + std::to_string(step.source) + ">" + std::to_string(step.target) + ":" + record_text(*step.record);
        e = step.next;
      }
      out += " |";
      ChainEdges walk(graph, n, direction);
      while (const auto edge = walk.next()) {
        out += " " + std::to_string(edge->index) + "=" + std::to_string(edge->source) + ">" +
               std::to_string(edge->target) + ":" + record_text(*edge->record);
      }
    }
    out += "\n";
  }
  for (EdgeIndex e = 0; e < graph.edge_slot_count() + 1; ++e) {
    if (!graph.edge_live(e)) {
      out += "e" + std::to_string(e) + (graph.edge(e) == nullptr ? " vacant\n" : " vacant with a record\n");
      continue;
    }
    out += "e" + std::to_string(e) + " " + std::to_string(graph.edge_source(e)) + "->" +
           std::to_string(graph.edge_target(e)) + " " + record_text(*graph.edge(e)) + "\n";
  }
  return out;
}

// One write through each road that changes an edge, on a graph holding the layout of `loaded`.
struct EdgeWrite {
  std::string name;
  std::function<std::string(StableGraph&)> write;
};

void PrintTo(const EdgeWrite& write, std::ostream* out) { *out << write.name; }

class CompactEdgeWrites : public ::testing::TestWithParam<std::tuple<EdgeWrite, Records>> {};

// A write path that changed the compact edges in place, or slots beside them, would leave a picture unlike
// the one of the graph filled into slots, or change the copy taken before it.
TEST_P(CompactEdgeWrites, BuildTheSlotsFirstAndEqualTheSameWriteOnSlots) {
  const auto& [write, records] = GetParam();
  StableGraph compact = loaded(false, records);
  StableGraph slots = loaded(true, records);
  ASSERT_TRUE(compact.edges_compact());
  ASSERT_FALSE(slots.edges_compact());
  ASSERT_EQ(picture(compact), picture(slots));
  const StableGraph copy = compact;
  const std::string before = picture(copy);

  EXPECT_EQ(write.write(compact), write.write(slots));
  EXPECT_FALSE(compact.edges_compact());
  EXPECT_EQ(picture(compact), picture(slots));
  EXPECT_TRUE(copy.edges_compact());
  EXPECT_EQ(picture(copy), before);
  // Later adds follow the same free list.
  for (StableGraph* graph : {&compact, &slots}) graph->add_edge(4, 4, edge_record());
  EXPECT_EQ(picture(compact), picture(slots));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CompactEdgeWrites,
    ::testing::Combine(::testing::Values(
        EdgeWrite{"AddEdge", [](StableGraph& g) { return std::to_string(g.add_edge(4, 1, edge_of(kCalls, 3))); }},
        EdgeWrite{"RemoveEdge", [](StableGraph& g) { return record_text(*g.remove_edge(3)); }},
        EdgeWrite{"RestoreEdgeIntoTheVacantSlot",
                  [](StableGraph& g) { return std::to_string(g.restore_edge(2, 0, 1, edge_of(kCalls, 5), 0, kNoIndex)); }},
        EdgeWrite{"RemoveNodeWithEdges", [](StableGraph& g) { return g.remove_node(2) ? "removed" : "kept"; }},
        EdgeWrite{"RecordLentForChange",
                  [](StableGraph& g) {
                    EdgeRecord* record = g.edge_mut(1);
                    record->properties.emplace_back(testing::kWeight, datatypes::Value::int64(4));
                    g.edge_mut(5)->properties.clear();
                    return record_text(*record);
                  }},
        EdgeWrite{"ReserveForEdges",
                  [](StableGraph& g) {
                    g.reserve(10, 100);
                    return std::string("reserved");
                  }}),
                       ::testing::Values(Records::FewWithProperties, Records::AllWithProperties,
                                         Records::ManyDistinctFirst)),
    [](const auto& info) {
      std::ostringstream records;
      PrintTo(std::get<1>(info.param), &records);
      return std::get<0>(info.param).name + "_" + records.str();
    });

// A graph that shares its compact edges with no copy hands its records over to the slots its first write
// builds: they read as those of the graph filled into slots, the shared records as much as the own ones.
TEST(CompactEdges, TheFirstWriteOfTheOnlyHolderGivesTheSlotsEveryRecord) {
  for (const Records records : {Records::AllWithProperties, Records::ManyDistinctFirst}) {
    StableGraph compact = loaded(false, records);
    StableGraph slots = loaded(true, records);
    ASSERT_TRUE(compact.edges_compact());
    for (StableGraph* graph : {&compact, &slots}) graph->add_edge(4, 0, edge_of(kCalls, 1));
    EXPECT_FALSE(compact.edges_compact());
    EXPECT_EQ(picture(compact), picture(slots));
  }
}

// Reads of slots that hold no edge, or lie beyond the slots, answer as slots do.
TEST(CompactEdges, ReadsOfVacantAndMissingSlotsWriteNothing) {
  StableGraph graph = loaded(false);
  EXPECT_EQ(graph.edge_mut(2), nullptr);
  EXPECT_EQ(graph.edge_mut(50), nullptr);
  EXPECT_FALSE(graph.remove_edge(2).has_value());
  EXPECT_TRUE(graph.edges_compact());
  // A node without edges goes without building the slots.
  EXPECT_TRUE(graph.remove_node(4).has_value());
  graph.add_node(node_record(9));
  EXPECT_TRUE(graph.edges_compact());
}

// A type beyond the ones shared keeps its own record, as an edge with properties does.
TEST(CompactEdges, MoreTypesThanSharedRecordsKeepTheirOwn) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  fill.push_node(node_record(0));
  constexpr int kTypes = 300;
  for (int t = 0; t < kTypes; ++t) {
    fill.push_edge(0, 0, EdgeRecord{{}, InternedKey::from_name("T" + std::to_string(t))});
  }
  fill.finish();
  ASSERT_TRUE(graph.edges_compact());
  for (int t = 0; t < kTypes; ++t) {
    ASSERT_NE(graph.edge(static_cast<EdgeIndex>(t)), nullptr) << t;
    EXPECT_EQ(graph.edge(static_cast<EdgeIndex>(t))->connection_type, InternedKey::from_name("T" + std::to_string(t)));
  }
  EXPECT_EQ(chain(graph, 0, Direction::Outgoing).front(), static_cast<EdgeIndex>(kTypes - 1));
}

// A fill without any edge slot leaves plain slots, which no write needs to build.
TEST(CompactEdges, AGraphWithoutEdgeSlotsHoldsNoCompactEdges) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  fill.push_node(node_record(0));
  fill.push_vacant_edge();
  fill.finish();
  EXPECT_FALSE(graph.edges_compact());
  EXPECT_EQ(graph.edge_slot_count(), 0u);
}

// A fill of `nodes` node slots and `slots` edge slots whose ends and chains reach the highest indices there
// are: edge e joins nodes spread over all of them (the last node among them), every seventh slot is vacant,
// and the last slot is live. Pushed, or placed after one reservation of them all (in slot order, as a decode
// hands its runs out, each thread's own records in slot order).
struct FillShape {
  std::string name;
  std::size_t nodes;
  std::size_t slots;
  bool placed;
};

void PrintTo(const FillShape& shape, std::ostream* out) { *out << shape.name; }

StableGraph filled(const FillShape& shape, bool in_slots) {
  StableGraph graph;
  StableGraphBulkFill fill(graph);
  if (in_slots) fill.keep_edges_in_slots();
  for (std::size_t n = 0; n < shape.nodes; ++n) fill.push_node(node_record(static_cast<std::int64_t>(n)));
  const auto vacant = [&](std::size_t e) { return e % 7 == 3 && e + 1 != shape.slots; };
  const auto source = [&](std::size_t e) { return static_cast<NodeIndex>(shape.nodes - 1 - (e * 7919) % shape.nodes); };
  const auto target = [&](std::size_t e) { return static_cast<NodeIndex>((e * 31 + e / 3) % shape.nodes); };
  const auto record = [](std::size_t e) { return e % 5 == 0 ? edge_of(kCalls, static_cast<int>(e)) : edge_record(); };
  if (shape.placed) {
    fill.reserve_edges(shape.slots);
    for (std::size_t e = 0; e < shape.slots; ++e) {
      if (vacant(e)) {
        fill.place_vacant_edge(static_cast<EdgeIndex>(e));
      } else {
        fill.place_edge(static_cast<EdgeIndex>(e), source(e), target(e), record(e));
      }
    }
    fill.adopt_placed_edges(shape.slots);
  } else {
    for (std::size_t e = 0; e < shape.slots; ++e) {
      if (vacant(e)) {
        fill.push_vacant_edge();
      } else {
        fill.push_edge(source(e), target(e), record(e));
      }
    }
  }
  fill.finish();
  return graph;
}

class CompactFillShapes : public ::testing::TestWithParam<FillShape> {};

// Compact links hold each index in as few bits as the graph's counts need: a field one bit short of its
// highest index, a field moved when the chain links widen as pushing grows the room, a link spilling
// into the next slot's bytes, or a slot's first and last 8 bytes written apart where they are the same 8
// reads back other ends or chains than the graph filled into slots.
TEST_P(CompactFillShapes, ReadAsTheGraphFilledIntoSlots) {
  const FillShape& shape = GetParam();
  const StableGraph compact = filled(shape, false);
  ASSERT_TRUE(compact.edges_compact());
  EXPECT_EQ(picture(compact), picture(filled(shape, true)));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CompactFillShapes,
    ::testing::Values(FillShape{"OneNodePushed", 1, 9, false}, FillShape{"TwoNodesPlaced", 2, 64, true},
                      FillShape{"NodesOneBelowAPowerOfTwoPushed", 255, 300, false},
                      FillShape{"NodesAtAPowerOfTwoPushed", 256, 1000, false},
                      FillShape{"NodesAtAPowerOfTwoPlaced", 256, 511, true},
                      FillShape{"NodesOneAboveAPowerOfTwoPlaced", 257, 512, true},
                      FillShape{"SlotsAtAPowerOfTwoPlaced", 1000, 4096, true},
                      FillShape{"SlotsOneAboveAPowerOfTwoPushed", 1000, 4097, false},
                      FillShape{"SlotsOfEightBytesPlaced", 10000, 20000, true},
                      FillShape{"SixteenBitNodesPushed", 65536, 70000, false},
                      FillShape{"SixteenBitNodesPlaced", 65535, 65537, true}),
    [](const auto& info) { return info.param.name; });

// Slots whose ends are too wide for a graph a test can fill, set and linked straight into the array with
// ends and links near the top of their fields: ends filling the first 8 bytes, a chain link across their
// end or both links within them.
struct SlotLayout {
  std::string name;
  std::size_t node_slots;
  std::size_t slots;
};

void PrintTo(const SlotLayout& layout, std::ostream* out) { *out << layout.name; }

class CompactSlotLayouts : public ::testing::TestWithParam<SlotLayout> {};

// A chain step that read a link from the bytes of the wrong field or shifted it by the wrong count, or ends
// of the wrong width, would read other ends or links than were linked.
TEST_P(CompactSlotLayouts, ChainStepsReadWhatWasLinked) {
  const SlotLayout& layout = GetParam();
  CompactEdges edges(layout.node_slots);
  edges.shared_records().push_back(edge_record());
  edges.reserve(layout.slots);
  const auto top = static_cast<NodeIndex>(layout.node_slots - 1);
  const auto source = [&](std::size_t e) { return static_cast<NodeIndex>(top - e % layout.node_slots); };
  const auto target = [&](std::size_t e) { return static_cast<NodeIndex>(top - 3 * e % layout.node_slots); };
  // Each chain link points at a slot near the top, or ends the chain.
  const auto next = [&](std::size_t e, std::size_t direction) {
    return e % 4 == direction ? kNoIndex : static_cast<EdgeIndex>(layout.slots - 1 - (e * 5 + direction) % layout.slots);
  };
  for (std::size_t e = 0; e < layout.slots; ++e) edges.set(e, source(e), target(e), 0);
  edges.adopt(layout.slots);
  const CompactEdges::Linking linking = edges.linking();
  for (std::size_t e = 0; e < layout.slots; ++e) linking.link(e, linking.read(e), next(e, 0) + 1u, next(e, 1) + 1u);
  for (std::size_t e = 0; e < layout.slots; ++e) {
    const CompactEdgeLinks links = edges.links(e);
    EXPECT_EQ(links.endpoints, (std::array{source(e), target(e)})) << e;
    EXPECT_EQ(links.next, (std::array{next(e, 0), next(e, 1)})) << e;
    for (const std::size_t direction : {0u, 1u}) {
      const ChainStep step = edges.chain(direction).step(static_cast<EdgeIndex>(e));
      EXPECT_EQ(std::tuple(step.source, step.target, step.next), std::tuple(source(e), target(e), next(e, direction)))
          << e << " direction " << direction;
      EXPECT_EQ(step.record, edges.record(static_cast<EdgeIndex>(e)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CompactSlotLayouts,
    ::testing::Values(SlotLayout{"EndsFillTheFirstWord", std::size_t{1} << 31 | 7, 9},
                      SlotLayout{"OutgoingLinkAcrossTheFirstWord", std::size_t{1} << 28, 600},
                      SlotLayout{"IncomingLinkAcrossTheFirstWord", std::size_t{1} << 24 | 1, 1100},
                      SlotLayout{"BothLinksInTheFirstWord", 1000, 3000}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
