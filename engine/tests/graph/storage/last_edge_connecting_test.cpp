#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/shared_graphs.hpp"

// The edge a merging connection batch meets, found by walking the target's incoming chain beside the source's
// outgoing one, against the plain walk of the source's outgoing chain, on every storage.
namespace tessel::graph::storage {
namespace {

using dir_graph::DirGraph;

constexpr InternedKey kK = InternedKey::from_name("K");
constexpr InternedKey kL = InternedKey::from_name("L");

// The last edge of the type in the source's outgoing chain that ends at the target.
std::optional<EdgeIndex> by_outgoing_walk(const GraphBackend& backend, NodeIndex source, NodeIndex target,
                                          InternedKey type) {
  std::optional<EdgeIndex> last;
  auto edges = storage_edges_connecting(backend, source, target);
  while (const auto edge = edges.next()) {
    if (edge->connection_type == type) last = edge->index;
  }
  return last;
}

// A hub with many outgoing edges, a sink with many incoming ones (the oldest from a node of no other edge),
// parallel edges, a self-loop, edges of two types between one pair, a lone node; then one of the parallel edges
// and the hub's edge to `b` deleted.
dir_graph::SharedGraph chains_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  tessel::testing::run_writes(
      graph,
      {"CREATE (h:N {id: 'hub'}), (a:N {id: 'a'}), (b:N {id: 'b'}), (c:N {id: 'c'}), (d:N {id: 'd'}), "
       "(e:N {id: 'e'}), (f:N {id: 'f'}), (:N {id: 'lone'}), "
       "(f)-[:K]->(c), (h)-[:K]->(a), (h)-[:K]->(b), (h)-[:K]->(c), (h)-[:L]->(d), (h)-[:K {n: 1}]->(e), (h)-[:K {n: 2}]->(e), "
       "(h)-[:K {n: 3}]->(e), (h)-[:L]->(e), (a)-[:K]->(c), (d)-[:K]->(c), (e)-[:K]->(c), (b)-[:K]->(b), "
       "(c)-[:L]->(h), (d)-[:L]->(a)",
       "MATCH (:N {id: 'hub'})-[r:K {n: 2}]->() DELETE r", "MATCH (:N {id: 'hub'})-[r:K]->(:N {id: 'b'}) DELETE r"});
  return graph_handle;
}

// Edges written after the storage was made: a parallel edge on top of older ones, an edge into the lone node
// and a second self-loop.
void add_later_edges(DirGraph& graph) {
  tessel::testing::run_writes(graph, {"MATCH (h:N {id: 'hub'}), (e:N {id: 'e'}) CREATE (h)-[:K {n: 4}]->(e)",
                                      "MATCH (a:N {id: 'a'}), (l:N {id: 'lone'}) CREATE (a)-[:L]->(l)",
                                      "MATCH (b:N {id: 'b'}) CREATE (b)-[:K {n: 5}]->(b)"});
}

// Every (source, target, type) of the storage's nodes answers as the outgoing walk does; the count of pairs
// that have an edge shows the graph was the one meant.
void expect_outgoing_walk_answers(const GraphBackend& backend, std::size_t connected_pairs) {
  auto guard = storage_read_guard(backend);
  std::vector<NodeIndex> nodes;
  auto all = storage_node_indices(backend);
  while (const auto node = all.next()) nodes.push_back(*node);
  std::size_t connected = 0;
  for (const NodeIndex source : nodes) {
    for (const NodeIndex target : nodes) {
      for (const InternedKey type : {kK, kL}) {
        const std::optional<EdgeIndex> want = by_outgoing_walk(backend, source, target, type);
        EXPECT_EQ(storage_last_edge_connecting(backend, source, target, type), want)
            << source << " -> " << target << (type == kK ? " K" : " L");
        if (want) ++connected;
      }
    }
  }
  EXPECT_EQ(connected, connected_pairs);
}

// The graph's disk-mode copy made by `copy`, with the later edges written to it.
void expect_disk_answers(tessel::testing::DiskModeGraph (*copy)(const DirGraph&), std::size_t connected_pairs) {
  tessel::testing::DiskModeGraph disk = copy(*chains_graph());
  add_later_edges(*disk.graph);
  ASSERT_NE(graph_backend(*disk.graph).disk(), nullptr);
  expect_outgoing_walk_answers(graph_backend(*disk.graph), connected_pairs);
}

struct StorageCase {
  std::string name;
  std::function<void(std::size_t)> check;  // given the connected pairs the memory graph has
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class LastEdgeConnecting : public ::testing::TestWithParam<StorageCase> {};

TEST_P(LastEdgeConnecting, AnswersAsTheSourcesOutgoingWalk) {
  // f-K->c, h-K->a, h-K->c, h-K->e, a-K->c, d-K->c, e-K->c, b-K->b, h-L->d, h-L->e, c-L->h, d-L->a, a-L->lone.
  GetParam().check(13);
}

INSTANTIATE_TEST_SUITE_P(
    Storages, LastEdgeConnecting,
    ::testing::Values(
        StorageCase{"Memory",
                    [](std::size_t pairs) {
                      const dir_graph::SharedGraph graph_handle = chains_graph();
                      DirGraph& graph = *graph_handle;
                      add_later_edges(graph);
                      expect_outgoing_walk_answers(graph_backend(graph), pairs);
                    }},
        StorageCase{"ForkOverEdgesOfItsBase",
                    [](std::size_t pairs) {
                      const dir_graph::SharedGraph graph_handle = chains_graph();
                      DirGraph& graph = *graph_handle;
                      GraphBackend forked(std::make_shared<ForkOverlay>(
                          std::make_shared<MemoryGraph>(*graph_backend(graph).memory_graph())));
                      // The fork adds the later edges itself and removes an edge of its base.
                      const dir_graph::SharedGraph later_handle = chains_graph();
                      DirGraph& later = *later_handle;
                      add_later_edges(later);
                      const auto node_of = [&](const DirGraph& g, const char* id) {
                        auto nodes = storage_node_indices(graph_backend(g));
                        while (const auto node = nodes.next()) {
                          const auto value = storage_node_id(graph_backend(g), *node);
                          if (value && *value == datatypes::Value::string(id)) return *node;
                        }
                        return kNoIndex;
                      };
                      const NodeIndex hub = node_of(graph, "hub"), e = node_of(graph, "e"), a = node_of(graph, "a"),
                                      lone = node_of(graph, "lone"), b = node_of(graph, "b"), d = node_of(graph, "d");
                      storage_add_edge(forked, hub, e, EdgeRecord{{}, kK});
                      storage_add_edge(forked, a, lone, EdgeRecord{{}, kL});
                      storage_add_edge(forked, b, b, EdgeRecord{{}, kK});
                      const std::optional<EdgeIndex> d_to_a = by_outgoing_walk(forked, d, a, kL);
                      ASSERT_TRUE(d_to_a.has_value());
                      storage_remove_edge(forked, *d_to_a);
                      ASSERT_EQ(forked.kind(), BackendKind::Forked);
                      expect_outgoing_walk_answers(forked, pairs - 1);
                    }},
        StorageCase{"DiskWithEdgesInItsOverlay",
                    [](std::size_t pairs) { expect_disk_answers(tessel::testing::disk_mode_graph, pairs); }},
        StorageCase{"DiskReopenedFromItsFiles",
                    [](std::size_t pairs) { expect_disk_answers(tessel::testing::reopened_disk_mode_graph, pairs); }}),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
