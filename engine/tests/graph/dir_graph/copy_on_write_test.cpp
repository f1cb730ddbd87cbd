/*
 * Checks what make_mut does when a graph is about to be written. A graph with one holder is handed
 * back in place; with a second holder the writer gets its own view, either a fork over the shared
 * base or a whole copy in memory. The tests follow one pattern: copy the SharedGraph handle to act
 * as a reader, call make_mut on the first handle, check the backend kind, write, and compare what
 * each side sees. The second handle must exist before make_mut is called, because the sharing at
 * that moment decides the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/storage/backend.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/graph_picture.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using storage::BackendKind;
using storage::EdgeRecord;

constexpr InternedKey kCalls = InternedKey::from_name("CALLS");

// Builds nodes 0 to nodes - 1 and links them in a ring: edge i runs from i % nodes to (i + 1) %
// nodes, so 4 nodes and 3 edges give 0 to 1, 1 to 2 and 2 to 3. With any edges requested, nodes
// must be above zero because of the modulo.
SharedGraph graph_of(std::int64_t nodes, std::int64_t edges) {
  DirGraph g = DirGraph::new_empty();
  for (std::int64_t i = 0; i < nodes; ++i) testing::add_node(g, "T", Value::int64(i), Value::null());
  for (std::int64_t i = 0; i < edges; ++i) {
    storage::storage_add_edge(graph_backend_for_write(g), static_cast<NodeIndex>(i % nodes),
                              static_cast<NodeIndex>((i + 1) % nodes), EdgeRecord{{}, kCalls});
  }
  return testing::shared(std::move(g));
}

TEST(CopyOnWrite, GraphHeldOnceIsWrittenInPlace) {
  SharedGraph graph = graph_of(3, 2);
  // Raw pointers are kept for the comparison, since another SharedGraph would count as a second
  // holder and change the case under test.
  const DirGraph* record = graph.get();
  const storage::MemoryGraph* memory = graph_backend(*graph).memory_graph();
  DirGraph& writable = make_mut(graph);
  EXPECT_EQ(&writable, record);
  EXPECT_EQ(graph_backend(writable).kind(), BackendKind::Memory);
  EXPECT_EQ(graph_backend(writable).memory_graph(), memory);
}

TEST(CopyOnWrite, SecondHolderKeepsItsViewWhileTheWriterForksAndFoldsBack) {
  SharedGraph graph = graph_of(4, 3);
  const storage::MemoryGraph* base = graph_backend(*graph).memory_graph();
  SharedGraph reader = graph;
  // Taken as text before any write, so it can't change along with the graph it is later compared
  // to.
  const std::string before = storage::testing::graph_picture(graph_backend(*reader));

  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(graph_backend(writer).kind(), BackendKind::Forked);
  // The removal hits a base node that has edges and the next line adds a new node, so the fork has
  // both kinds of change to hide from the reader and to fold back later.
  storage::storage_remove_node(graph_backend_for_write(writer), 1);
  testing::add_node(writer, "T", Value::int64(9), Value::null());
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(*reader)), before);
  // Records the fork's contents so that the folded graph can be checked against them at the end.
  const std::string written = storage::testing::graph_picture(graph_backend(writer));

  // Once the reader lets go, the fork alone holds the base and the next writer access folds it in place.
  reader.reset();
  DirGraph& again = make_mut(graph);
  ASSERT_EQ(graph_backend(again).kind(), BackendKind::Memory);
  // The same address as at the start shows that the changes were folded into the original base and
  // not into a fresh copy.
  EXPECT_EQ(graph_backend(again).memory_graph(), base);
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(again)), written);
}

TEST(CopyOnWrite, GraphWithoutASyncedMirrorIsCopiedWhole) {
  storage::StableGraph slots;
  slots.add_node(storage::NodeRecord{Value::int64(0), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  slots.add_node(storage::NodeRecord{Value::int64(1), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  slots.remove_node(1);  // a vacant slot the empty mirror does not predict
  // The ready-made slots are wrapped as they are, without the backend writes that graph_of goes
  // through, which leaves the mirror out of step with them.
  SharedGraph graph = testing::shared(DirGraph::from_storage(storage::GraphBackend(storage::wrap_stable_graph(std::move(slots)))));
  SharedGraph reader = graph;
  DirGraph& writer = make_mut(graph);
  EXPECT_EQ(graph_backend(writer).kind(), BackendKind::Memory);
  // Memory is also the kind of the original graph, so only the differing address proves that the
  // writer got a copy.
  EXPECT_NE(graph_backend(writer).memory_graph(), graph_backend(*reader).memory_graph());
}

struct EdgePropertyCopyCase {
  std::string name;
  // Takes the edges by value because the builders move them into the graph; the test keeps its own
  // list to compare with.
  std::function<SharedGraph(std::vector<EdgeRecord>)> make;
  // Asserted right after make_mut, so a case can't pass by quietly taking the other way of
  // copying.
  BackendKind writer_kind;
};

void PrintTo(const EdgePropertyCopyCase& c, std::ostream* out) { *out << c.name; }

class EdgePropertiesOnCopy : public ::testing::TestWithParam<EdgePropertyCopyCase> {};

constexpr InternedKey kWeight = InternedKey::from_name("weight");
constexpr InternedKey kNote = InternedKey::from_name("note");

// A writer's copy of a shared graph, forked or whole, carries every edge's properties over, and what it
// writes into them stays its own.
TEST_P(EdgePropertiesOnCopy, TheWriterKeepsThemAndTheReaderSeesNoneOfItsWrites) {
  // Covers an edge with two properties, one with none and one with a single property. The position
  // in this list is also the edge's index in the graph.
  const std::vector<EdgeRecord> edges{
      EdgeRecord{{{kWeight, Value::int64(3)}, {kNote, Value::string("first")}}, kCalls},
      EdgeRecord{{}, kCalls},
      EdgeRecord{{{kWeight, Value::int64(5)}}, kCalls},
  };
  SharedGraph graph = GetParam().make(edges);
  SharedGraph reader = graph;
  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(graph_backend(writer).kind(), GetParam().writer_kind);
  for (storage::EdgeIndex e = 0; e < edges.size(); ++e) {
    // This pass runs before any write, so it checks what the copy itself carried over.
    const EdgeRecord* copied = storage::storage_edge_weight(graph_backend(writer), e);
    ASSERT_NE(copied, nullptr) << e;
    EXPECT_EQ(copied->properties, edges[e].properties) << e;
  }
  // Edge 2 is left unwritten on purpose: the last expectation checks that writes to its neighbours
  // don't disturb it.
  for (storage::EdgeIndex e : {0u, 1u}) {
    EdgeRecord* written = storage::storage_edge_weight_mut(graph_backend_for_write(writer), e);
    ASSERT_NE(written, nullptr) << e;
    // Appends without looking for the key. Edge 0 already has a note and goes from two entries to
    // three, while edge 1 goes from none to one.
    written->properties.emplace_back(kNote, Value::string("written"));
  }
  for (storage::EdgeIndex e = 0; e < edges.size(); ++e) {
    // Read only after all the writes, so a property list still shared between the two sides would
    // show the added note here.
    EXPECT_EQ(storage::storage_edge_weight(graph_backend(*reader), e)->properties, edges[e].properties) << e;
  }
  EXPECT_EQ(storage::storage_edge_weight(graph_backend(writer), 0)->properties.size(), 3u);
  EXPECT_EQ(storage::storage_edge_weight(graph_backend(writer), 1)->properties,
            (storage::EdgeProperties{{kNote, Value::string("written")}}));
  EXPECT_EQ(storage::storage_edge_weight(graph_backend(writer), 2)->properties, edges[2].properties);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, EdgePropertiesOnCopy,
    ::testing::Values(
        EdgePropertyCopyCase{"Forked",
                             [](std::vector<EdgeRecord> edges) {
                               DirGraph g = DirGraph::new_empty();
                               for (std::int64_t i = 0; i < 3; ++i) testing::add_node(g, "T", Value::int64(i), Value::null());
                               for (std::size_t e = 0; e < edges.size(); ++e) {
                                 // The edge's position doubles as its source node, so with three
                                 // nodes the list may hold at most three edges: 0 to 1, 1 to 2 and
                                 // 2 to 0.
                                 storage::storage_add_edge(graph_backend_for_write(g), static_cast<NodeIndex>(e),
                                                           static_cast<NodeIndex>((e + 1) % 3), std::move(edges[e]));
                               }
                               return testing::shared(std::move(g));
                             },
                             BackendKind::Forked},
        EdgePropertyCopyCase{"CopiedWhole",
                             [](std::vector<EdgeRecord> edges) {
                               storage::StableGraph slots;
                               // The fourth node exists only to be removed. The edges stay among
                               // nodes 0 to 2, so the removal leaves them and their indices as the
                               // test expects.
                               for (std::int64_t i = 0; i < 4; ++i) {
                                 slots.add_node(storage::NodeRecord{Value::int64(i), Value::null(),
                                                                    InternedKey::from_name("T"), storage::PropertyMap{}});
                               }
                               for (std::size_t e = 0; e < edges.size(); ++e) {
                                 slots.add_edge(static_cast<NodeIndex>(e), static_cast<NodeIndex>((e + 1) % 3),
                                                std::move(edges[e]));
                               }
                               slots.remove_node(3);  // a vacant slot the empty mirror does not predict
                               return testing::shared(DirGraph::from_storage(
                                   storage::GraphBackend(storage::wrap_stable_graph(std::move(slots)))));
                             },
                             BackendKind::Memory}),
    [](const ::testing::TestParamInfo<EdgePropertyCopyCase>& info) { return info.param.name; });

struct NodeRecordCopyCase {
  std::string name;
  // Takes no input, unlike the edge cases: the builders and the expectations both draw their nodes
  // from copied_node.
  std::function<SharedGraph()> make;
  BackendKind writer_kind;
};

void PrintTo(const NodeRecordCopyCase& c, std::ostream* out) { *out << c.name; }

class NodeRecordsOnCopy : public ::testing::TestWithParam<NodeRecordCopyCase> {};

constexpr InternedKey kLine = InternedKey::from_name("line");

// Three nodes of type T: 0 with an id, a title and a property, 1 with an id only, 2 with nothing.
storage::NodeRecord copied_node(std::int64_t n) {
  storage::PropertyMap properties;
  if (n == 0) properties.insert_or_assign(kLine, Value::int64(10));
  return storage::NodeRecord{n < 2 ? Value::int64(n) : Value::null(), n == 0 ? Value::string("zero") : Value::null(),
                             InternedKey::from_name("T"), std::move(properties)};
}

// A writer's copy of a shared graph, forked or whole, carries every node's id, title and properties over,
// and what it writes into them stays its own.
TEST_P(NodeRecordsOnCopy, TheWriterKeepsThemAndTheReaderSeesNoneOfItsWrites) {
  SharedGraph graph = GetParam().make();
  SharedGraph reader = graph;
  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(graph_backend(writer).kind(), GetParam().writer_kind);
  // All three nodes are written before the reader is looked at, so any storage still shared would
  // already hold the new values.
  for (NodeIndex n = 0; n < 3; ++n) {
    storage::NodeRecord* written = storage::storage_node_record_mut(graph_backend_for_write(writer), n);
    ASSERT_NE(written, nullptr) << n;
    // Gives w0, w1 and w2. Node 2 had no id before, so this covers filling an empty id as well as
    // replacing one.
    written->set_id(Value::string("w" + std::to_string(n)));
    // Clears the title zero on node 0, which the reader must still see afterwards.
    written->set_title(Value::null());
    // Replaces the 10 on node 0 and adds the property to nodes 1 and 2, which had none.
    written->property_map()->insert_or_assign(kLine, Value::int64(-1));
  }
  for (NodeIndex n = 0; n < 3; ++n) {
    const storage::NodeRecord expected = copied_node(n);
    const storage::NodeRecord* seen = storage::storage_node_record(graph_backend(*reader), n);
    ASSERT_NE(seen, nullptr) << n;
    EXPECT_EQ(seen->id(), expected.id()) << n;
    EXPECT_EQ(seen->title(), expected.title()) << n;
    // The map is dereferenced on the next line, so a null here has to end the test. An empty map
    // is expected for nodes 1 and 2, not a missing one.
    ASSERT_NE(seen->property_map(), nullptr) << n;
    EXPECT_EQ(*seen->property_map(), *expected.property_map()) << n;

    // The writer is read again after the reader's checks, to show that its own changes were kept
    // and not merely hidden from the reader.
    const storage::NodeRecord* kept = storage::storage_node_record(graph_backend(writer), n);
    EXPECT_EQ(kept->id(), Value::string("w" + std::to_string(n))) << n;
    EXPECT_TRUE(kept->title().is_null()) << n;
    // The lookup result is used without a check, which relies on the loop above having written
    // this property to every node.
    EXPECT_EQ(kept->property_map()->find(kLine)->second, Value::int64(-1)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, NodeRecordsOnCopy,
    ::testing::Values(
        NodeRecordCopyCase{"Forked",
                           [] {
                             DirGraph g = DirGraph::new_empty();
                             for (std::int64_t n = 0; n < 3; ++n) {
                               const storage::NodeRecord node = copied_node(n);
                               // This helper takes a property list in place of a finished record,
                               // so the line value 10 is repeated here and must match the one in
                               // copied_node.
                               testing::add_node(g, "T", node.id(), node.title(),
                                                 n == 0 ? testing::Props{{"line", Value::int64(10)}} : testing::Props{});
                             }
                             return testing::shared(std::move(g));
                           },
                           BackendKind::Forked},
        NodeRecordCopyCase{"CopiedWhole",
                           [] {
                             storage::StableGraph slots;
                             for (std::int64_t n = 0; n < 4; ++n) slots.add_node(copied_node(n));
                             slots.remove_node(3);  // a vacant slot the empty mirror does not predict
                             return testing::shared(DirGraph::from_storage(
                                 storage::GraphBackend(storage::wrap_stable_graph(std::move(slots)))));
                           },
                           BackendKind::Memory}),
    [](const ::testing::TestParamInfo<NodeRecordCopyCase>& info) { return info.param.name; });

struct ForkCopyCase {
  std::string name;
  std::int64_t added_nodes;  // each adds two overlay entries (its record and its log entry)
  BackendKind copy_kind;
};

void PrintTo(const ForkCopyCase& c, std::ostream* out) { *out << c.name; }

class ForkCopy : public ::testing::TestWithParam<ForkCopyCase> {};

// Over a base of 50,000 nodes and 50,000 edges the copy threshold is max(4096, 100,000 / 16) = 6,250.
TEST_P(ForkCopy, LargeOverlayIsCopiedFlat) {
  SharedGraph graph = graph_of(50'000, 50'000);
  // Stays alive until the end of the test. If it were released, the fork alone would hold the base
  // and the next make_mut on the writer could fold it instead of leaving a fork to copy.
  SharedGraph snapshot = graph;
  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(graph_backend(writer).kind(), BackendKind::Forked);
  // The additions go to the fork's overlay while the base stays as it was, so the overlay's size
  // depends only on added_nodes.
  for (std::int64_t i = 0; i < GetParam().added_nodes; ++i) {
    storage::storage_add_node(
        graph_backend_for_write(writer),
        storage::NodeRecord{Value::int64(-i), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  }
  SharedGraph copy = graph;  // the container now shares its fork with a second holder
  // The call goes through copy, so graph keeps its own fork and can serve as the reference for the
  // comparison below.
  DirGraph& second = make_mut(copy);
  EXPECT_EQ(graph_backend(second).kind(), GetParam().copy_kind);
  // The way of copying may differ between cases but the contents may not, so both must give the
  // same picture.
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(second)),
            storage::testing::graph_picture(graph_backend(*graph)));
}

// At two entries per node, 2,500 nodes make 5,000 entries, below the threshold of 6,250, and the
// copy stays a fork. 3,500 nodes make 7,000, above it, and the copy is flat. Changing the base
// size or the entries per node moves these cases relative to the limit.
INSTANTIATE_TEST_SUITE_P(Thresholds, ForkCopy,
                         ::testing::Values(ForkCopyCase{"FiveThousandEntriesStayAFork", 2'500, BackendKind::Forked},
                                           ForkCopyCase{"SevenThousandEntriesCopyFlat", 3'500, BackendKind::Memory}),
                         [](const ::testing::TestParamInfo<ForkCopyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::dir_graph
