#include <gtest/gtest.h>

#include <string>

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

SharedGraph graph_of(std::int64_t nodes, std::int64_t edges) {
  DirGraph g = DirGraph::new_empty();
  for (std::int64_t i = 0; i < nodes; ++i) testing::add_node(g, "T", Value::int64(i), Value::null());
  for (std::int64_t i = 0; i < edges; ++i) {
    storage::storage_add_edge(g.store.backend, static_cast<NodeIndex>(i % nodes),
                              static_cast<NodeIndex>((i + 1) % nodes), EdgeRecord{{}, kCalls});
  }
  return testing::shared(std::move(g));
}

TEST(CopyOnWrite, GraphHeldOnceIsWrittenInPlace) {
  SharedGraph graph = graph_of(3, 2);
  const DirGraph* record = graph.get();
  const storage::MemoryGraph* memory = graph->store.backend.memory_graph();
  DirGraph& writable = make_mut(graph);
  EXPECT_EQ(&writable, record);
  EXPECT_EQ(writable.store.backend.kind(), BackendKind::Memory);
  EXPECT_EQ(writable.store.backend.memory_graph(), memory);
}

TEST(CopyOnWrite, SecondHolderKeepsItsViewWhileTheWriterForksAndFoldsBack) {
  SharedGraph graph = graph_of(4, 3);
  const storage::MemoryGraph* base = graph->store.backend.memory_graph();
  SharedGraph reader = graph;
  const std::string before = storage::testing::graph_picture(reader->store.backend);

  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(writer.store.backend.kind(), BackendKind::Forked);
  storage::storage_remove_node(writer.store.backend, 1);
  testing::add_node(writer, "T", Value::int64(9), Value::null());
  EXPECT_EQ(storage::testing::graph_picture(reader->store.backend), before);
  const std::string written = storage::testing::graph_picture(writer.store.backend);

  // Once the reader lets go, the fork alone holds the base and the next writer access folds it in place.
  reader.reset();
  DirGraph& again = make_mut(graph);
  ASSERT_EQ(again.store.backend.kind(), BackendKind::Memory);
  EXPECT_EQ(again.store.backend.memory_graph(), base);
  EXPECT_EQ(storage::testing::graph_picture(again.store.backend), written);
}

TEST(CopyOnWrite, GraphWithoutASyncedMirrorIsCopiedWhole) {
  storage::StableGraph slots;
  slots.add_node(storage::NodeRecord{Value::int64(0), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  slots.add_node(storage::NodeRecord{Value::int64(1), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  slots.remove_node(1);  // a vacant slot the empty mirror does not predict
  SharedGraph graph = testing::shared(DirGraph::from_storage(storage::GraphBackend(storage::wrap_stable_graph(std::move(slots)))));
  SharedGraph reader = graph;
  DirGraph& writer = make_mut(graph);
  EXPECT_EQ(writer.store.backend.kind(), BackendKind::Memory);
  EXPECT_NE(writer.store.backend.memory_graph(), reader->store.backend.memory_graph());
}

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
  SharedGraph snapshot = graph;
  DirGraph& writer = make_mut(graph);
  ASSERT_EQ(writer.store.backend.kind(), BackendKind::Forked);
  for (std::int64_t i = 0; i < GetParam().added_nodes; ++i) {
    storage::storage_add_node(
        writer.store.backend,
        storage::NodeRecord{Value::int64(-i), Value::null(), InternedKey::from_name("T"), storage::PropertyMap{}});
  }
  SharedGraph copy = graph;  // the container now shares its fork with a second holder
  DirGraph& second = make_mut(copy);
  EXPECT_EQ(second.store.backend.kind(), GetParam().copy_kind);
  EXPECT_EQ(storage::testing::graph_picture(second.store.backend),
            storage::testing::graph_picture(graph->store.backend));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ForkCopy,
                         ::testing::Values(ForkCopyCase{"FiveThousandEntriesStayAFork", 2'500, BackendKind::Forked},
                                           ForkCopyCase{"SevenThousandEntriesCopyFlat", 3'500, BackendKind::Memory}),
                         [](const ::testing::TestParamInfo<ForkCopyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::dir_graph
