// Merging a graph of 100,000 nodes and 200,000 relationships into a graph of 1,000,000 nodes and
// 1,000,000 relationships (half of the merged nodes already exist in the target), against loading the
// same two tables into the same target through the node and connection batches in the same run. The
// difference is what the merge adds: reading the source graph back into tables and checking it first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/storage/backend.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameCells;
using tessel::datatypes::FrameColumnKind;
using tessel::graph::dir_graph::DirGraph;
namespace mutation = tessel::graph::mutation;
namespace storage = tessel::graph::storage;

DataFrame int_frame(std::vector<std::pair<const char*, std::vector<std::optional<std::int64_t>>>> columns) {
  DataFrame frame;
  for (auto& [name, cells] : columns) {
    if (!frame.add_column(name, FrameColumnKind::Int64, FrameCells(std::move(cells)))) std::abort();
  }
  return frame;
}

// Nodes first..first+count with a size property, then `edges` relationships among them.
struct Tables {
  DataFrame nodes;
  DataFrame edges;
};

Tables tables(std::int64_t first, std::int64_t count, std::int64_t edges) {
  std::vector<std::optional<std::int64_t>> ids, sizes, sources, targets, weights;
  for (std::int64_t i = first; i < first + count; ++i) {
    ids.push_back(i);
    sizes.push_back(i % 1000);
  }
  for (std::int64_t k = 0; k < edges; ++k) {
    sources.push_back(first + k % count);
    targets.push_back(first + (k * 7919 + 13) % count);
    weights.push_back(k % 5);
  }
  return {int_frame({{"id", std::move(ids)}, {"size", std::move(sizes)}}),
          int_frame({{"src_id", std::move(sources)}, {"tgt_id", std::move(targets)}, {"weight", std::move(weights)}})};
}

void load(DirGraph& graph, Tables t) {
  if (!mutation::add_nodes(graph, std::move(t.nodes), "N", "id")) std::abort();
  if (!mutation::add_connections(graph, std::move(t.edges), "LINKS", "N", "src_id", "N", "tgt_id")) std::abort();
}

void BM_ExtendAgainstBatches(benchmark::State& state) {
  DirGraph target = DirGraph::new_empty();
  load(target, tables(0, 1'000'000, 1'000'000));
  DirGraph source = DirGraph::new_empty();
  load(source, tables(950'000, 100'000, 200'000));
  const Tables direct_tables = tables(950'000, 100'000, 200'000);

  double extend_seconds = 0;
  double direct_seconds = 0;
  for (auto _ : state) {
    {
      std::optional<DirGraph> graph(target);
      storage::memory_graph_for_write_or_fault(graph_backend_for_write(*graph));
      const auto start = std::chrono::steady_clock::now();
      auto report = mutation::extend(*graph, source);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!report) state.SkipWithError(report.error().c_str());
      extend_seconds += elapsed;
      state.SetIterationTime(elapsed);
    }
    {
      std::optional<DirGraph> graph(target);
      storage::memory_graph_for_write_or_fault(graph_backend_for_write(*graph));
      Tables input{direct_tables.nodes, direct_tables.edges};
      const auto start = std::chrono::steady_clock::now();
      load(*graph, std::move(input));
      direct_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["extend_ms"] = benchmark::Counter(extend_seconds * 1000.0 / n);
  state.counters["batches_ms"] = benchmark::Counter(direct_seconds * 1000.0 / n);
  state.counters["ratio"] = benchmark::Counter(extend_seconds / direct_seconds);
}
BENCHMARK(BM_ExtendAgainstBatches)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
