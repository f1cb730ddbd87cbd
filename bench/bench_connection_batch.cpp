// Loading 4,000,000 relationships between 1,000,000 nodes in batches of 50,000 through the connection batch
// road (endpoints looked up by id, the write planned, then written), against adding the same edges straight
// to the in-memory storage in the same run (endpoints already known as node indexes). Both sides start
// from the same graph of 1,000,000 nodes. Reported: edges per second of each side and their ratio, heap
// allocations per edge, and heap bytes held afterwards per edge (glibc's in-use and mapped counts).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameCells;
using tessel::datatypes::FrameColumnKind;
using tessel::graph::dir_graph::DirGraph;
namespace mutation = tessel::graph::mutation;
namespace storage = tessel::graph::storage;

constexpr std::int64_t kNodes = 1'000'000;
constexpr std::size_t kEdgeBatch = 50'000;

// Edge k links node k mod N to a node spread over the whole range; no two edges share both endpoints, so
// every row is a new edge on both sides. Only the first batch of the type is a first load: the later ones
// look for an existing edge between each row's two nodes, as any later load does.
std::pair<std::int64_t, std::int64_t> endpoints(std::size_t k) {
  const auto i = static_cast<std::int64_t>(k);
  const std::int64_t source = i % kNodes;
  return {source, (source * 7919 + 13 + i / kNodes) % kNodes};
}

DataFrame edge_frame(std::size_t batch) {
  std::vector<std::optional<std::int64_t>> sources, targets, weights;
  for (std::size_t r = 0; r < kEdgeBatch; ++r) {
    const std::size_t k = batch * kEdgeBatch + r;
    const auto [s, t] = endpoints(k);
    sources.push_back(s);
    targets.push_back(t);
    weights.push_back(static_cast<std::int64_t>(k % 5));
  }
  DataFrame frame;
  const auto add = [&](const char* name, FrameCells cells) {
    if (!frame.add_column(name, FrameColumnKind::Int64, std::move(cells))) std::abort();
  };
  add("src", std::move(sources));
  add("dst", std::move(targets));
  add("weight", std::move(weights));
  return frame;
}

DirGraph node_graph() {
  DirGraph graph = DirGraph::new_empty();
  for (std::int64_t start = 0; start < kNodes; start += 100'000) {
    std::vector<std::optional<std::int64_t>> ids;
    for (std::int64_t i = start; i < start + 100'000; ++i) ids.push_back(i);
    DataFrame frame;
    if (!frame.add_column("id", FrameColumnKind::Int64, std::move(ids))) std::abort();
    if (!mutation::add_nodes(graph, std::move(frame), "N", "id")) std::abort();
  }
  return graph;
}

// Small blocks in use plus the large blocks glibc maps on their own (the edge arrays are such blocks).
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_ConnectionBatchAgainstStorage(benchmark::State& state) {
  const auto edges = static_cast<std::size_t>(state.range(0));
  const std::size_t batches = edges / kEdgeBatch;
  std::vector<DataFrame> frames;
  for (std::size_t b = 0; b < batches; ++b) frames.push_back(edge_frame(b));
  const DirGraph nodes = node_graph();
  const storage::InternedKey type = storage::InternedKey::from_name("LINKS");
  const storage::InternedKey weight = storage::InternedKey::from_name("weight");

  double batch_seconds = 0;
  double direct_seconds = 0;
  std::uint64_t batch_allocations = 0;
  std::uint64_t direct_allocations = 0;
  std::size_t batch_bytes = 0;
  std::size_t direct_bytes = 0;
  for (auto _ : state) {
    {
      std::optional<DirGraph> graph(nodes);
      // The first write copies the shared node storage; done here so that neither side pays for it.
      storage::memory_graph_for_write_or_fault(graph_backend_for_write(*graph));
      // Taken before the inputs are copied: the batches consume (and free) them as they go.
      const std::size_t heap_before = heap_in_use();
      std::vector<DataFrame> inputs = frames;
      vantrel::bench::AllocationCounter counter;
      const auto start = std::chrono::steady_clock::now();
      for (DataFrame& frame : inputs) {
        auto report = mutation::add_connections(*graph, std::move(frame), "LINKS", "N", "src", "N", "dst");
        if (!report) state.SkipWithError(report.error().c_str());
      }
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      batch_allocations += counter.allocations();
      inputs.clear();
      batch_bytes = heap_in_use() - heap_before;
      batch_seconds += elapsed;
      state.SetIterationTime(elapsed);
    }
    {
      std::optional<DirGraph> graph(nodes);
      storage::memory_graph_for_write_or_fault(graph_backend_for_write(*graph));
      const std::size_t heap_before = heap_in_use();
      vantrel::bench::AllocationCounter counter;
      const auto start = std::chrono::steady_clock::now();
      for (std::size_t k = 0; k < edges; ++k) {
        const auto [s, t] = endpoints(k);
        storage::EdgeRecord record{{{weight, tessel::datatypes::Value::int64(static_cast<std::int64_t>(k % 5))}}, type};
        storage::storage_add_edge(graph_backend_for_write(*graph), static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t),
                                  std::move(record));
      }
      direct_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      direct_allocations += counter.allocations();
      direct_bytes = heap_in_use() - heap_before;
    }
  }
  const double n = static_cast<double>(edges) * static_cast<double>(state.iterations());
  state.counters["batch_edges/s"] = benchmark::Counter(n / batch_seconds);
  state.counters["direct_edges/s"] = benchmark::Counter(n / direct_seconds);
  state.counters["ratio"] = benchmark::Counter(batch_seconds / direct_seconds);
  state.counters["batch_allocs/edge"] = benchmark::Counter(static_cast<double>(batch_allocations) / n);
  state.counters["direct_allocs/edge"] = benchmark::Counter(static_cast<double>(direct_allocations) / n);
  state.counters["batch_bytes/edge"] = benchmark::Counter(static_cast<double>(batch_bytes) / static_cast<double>(edges));
  state.counters["direct_bytes/edge"] =
      benchmark::Counter(static_cast<double>(direct_bytes) / static_cast<double>(edges));
}
BENCHMARK(BM_ConnectionBatchAgainstStorage)
    ->Arg(4'000'000)
    ->ArgName("edges")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
