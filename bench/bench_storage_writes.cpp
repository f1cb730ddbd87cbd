// The write side of the storage: a fork over a shared graph against the same writes made directly, node
// deletion with four indexes to keep in step, and the rollback of a large statement.
//
// BM_Writes/<mode>: 100,000 writes (property sets on existing nodes, every tenth an added edge) on a base of
// 200,000 nodes and 200,000 edges. Mode 0 writes a graph held alone; mode 1 writes a fork over a graph that
// another holder still reads and then folds the fork into a copy of the base (what a writer pays instead
// of copying the graph up front); mode 2 copies the shared graph first and then writes it. Compare the
// modes as ratios within one run.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/fork_overlay.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace dir_graph = tessel::graph::dir_graph;
namespace storage = tessel::graph::storage;

constexpr storage::InternedKey kItem = storage::InternedKey::from_name("Item");
constexpr storage::InternedKey kCalls = storage::InternedKey::from_name("CALLS");
constexpr storage::InternedKey kRank = storage::InternedKey::from_name("rank");
constexpr std::uint32_t kBaseNodes = 200'000;
constexpr std::int64_t kWrites = 100'000;

storage::NodeRecord item(std::int64_t id) {
  storage::PropertyMap properties;
  properties.emplace(kRank, Value::int64(id));
  return storage::NodeRecord{Value::int64(id), Value::null(), kItem, std::move(properties)};
}

std::shared_ptr<storage::MemoryGraph> base_graph() {
  storage::GraphBackend backend;
  for (std::uint32_t i = 0; i < kBaseNodes; ++i) storage::storage_add_node(backend, item(i));
  for (std::uint32_t i = 0; i < kBaseNodes; ++i) {
    storage::storage_add_edge(backend, i, (i * 7 + 1) % kBaseNodes, storage::EdgeRecord{{}, kCalls});
  }
  return std::make_shared<storage::MemoryGraph>(*backend.memory_graph());
}

void write_all(storage::GraphBackend& backend) {
  for (std::int64_t i = 0; i < kWrites; ++i) {
    const auto node = static_cast<storage::NodeIndex>((i * 13) % kBaseNodes);
    if (i % 10 == 0) {
      storage::storage_add_edge(backend, node, (node + 1) % kBaseNodes, storage::EdgeRecord{{}, kCalls});
    } else {
      storage::storage_set_node_property(backend, node, kRank, Value::int64(-i));
    }
  }
}

void BM_Writes(benchmark::State& state) {
  const std::shared_ptr<storage::MemoryGraph> shared = base_graph();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<storage::GraphBackend> backend;
    if (state.range(0) == 0) backend.emplace(std::make_shared<storage::MemoryGraph>(*shared));
    state.ResumeTiming();
    if (state.range(0) == 1) {
      backend.emplace(std::make_shared<storage::ForkOverlay>(shared));
      write_all(*backend);
      storage::flatten_fork(*backend);
    } else {
      if (state.range(0) == 2) backend.emplace(std::make_shared<storage::MemoryGraph>(*shared));
      write_all(*backend);
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(backend);
    backend.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_Writes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Deleting 1,000 of 50,000 nodes of one type whose four indexes (two equality indexes, a range index and a
// composite index) are kept in step; the time is reported per deleted node.
void BM_DeleteNodesWithIndexes(benchmark::State& state) {
  constexpr std::int64_t kNodes = 50'000;
  constexpr std::uint32_t kDeleted = 1'000;
  DirGraph prototype = DirGraph::new_empty();
  const storage::InternedKey p = graph_intern(prototype, "p");
  const storage::InternedKey q = graph_intern(prototype, "q");
  graph_intern(prototype, "T");
  for (std::int64_t i = 0; i < kNodes; ++i) {
    storage::PropertyMap properties;
    properties.emplace(p, Value::int64(i % 97));
    properties.emplace(q, Value::string(i % 2 ? "x" : "y"));
    const auto node = storage::storage_add_node(
        graph_backend_for_write(prototype), storage::NodeRecord{Value::int64(i), Value::null(),
                                                     storage::InternedKey::from_name("T"), std::move(properties)});
    storage::disk::type_indices_push(graph_type_indices_for_write(prototype), "T", node);
  }
  dir_graph::build_equality_index(prototype, "T", "p");
  dir_graph::build_equality_index(prototype, "T", "q");
  prototype.build_range_index("T", "p");
  dir_graph::build_composite_index(prototype, "T", std::vector<std::string>{"q", "p"});
  hashing::FlatHashSet<storage::NodeIndex> doomed;
  for (std::uint32_t i = 0; i < kDeleted; ++i) doomed.insert(i * 47);
  for (auto _ : state) {
    state.PauseTiming();
    dir_graph::SharedGraph handle = std::make_shared<DirGraph>(prototype);
    // Arg 0: the graph's own in-memory storage; arg 1: a fork over the prototype's, which stays shared.
    if (state.range(0) == 0) storage::memory_graph_for_write_or_fault(graph_backend_for_write(*handle));
    DirGraph& g = dir_graph::make_mut(handle);
    state.ResumeTiming();
    benchmark::DoNotOptimize(dir_graph::delete_with_index_upkeep(g, doomed));
    state.PauseTiming();
    handle.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDeleted);
}
BENCHMARK(BM_DeleteNodesWithIndexes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Rolling back a statement of 100,000 writes (property sets on 50,000 nodes, then removals of 50,000
// edges); state.range(0) 1 runs the statement on a fork over a shared graph.
void BM_RollbackStatement(benchmark::State& state) {
  const std::shared_ptr<storage::MemoryGraph> shared = base_graph();
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = std::make_shared<DirGraph>(DirGraph::from_storage(
        state.range(0) == 1 ? storage::GraphBackend(std::make_shared<storage::ForkOverlay>(shared))
                            : storage::GraphBackend(std::make_shared<storage::MemoryGraph>(*shared))));
    if (storage::ForkOverlay* fork = storage::storage_fork_for_write(graph_backend_for_write(*graph))) {
      fork->change_records.emplace();
    } else {
      storage::memory_graph_for_write_or_fault(graph_backend_for_write(*graph)).change_records.emplace();
    }
    for (std::int64_t i = 0; i < kWrites / 2; ++i) {
      storage::storage_set_node_property(graph_backend_for_write(*graph), static_cast<storage::NodeIndex>(i), kRank,
                                         Value::int64(-i));
      storage::storage_remove_edge(graph_backend_for_write(*graph), static_cast<storage::EdgeIndex>(i * 3 % kBaseNodes));
    }
    state.ResumeTiming();
    dir_graph::rollback_change_records(*graph);
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_RollbackStatement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
