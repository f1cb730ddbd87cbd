// Cypher write statements against the batch road on the same rows, in the same run:
//   - UNWIND range(1, N) AS i CREATE (:Function {id: i, name: 'f' + i}) against add_nodes on the same N rows;
//   - the same with one relationship per node (each new Function DEFINED_IN one Module) against add_nodes
//     followed by add_connections;
//   - MERGE on the id of 100,000 existing Functions (the id index answers the lookup).
// Reported per side: nodes (or rows) per second, the time ratio Cypher / batch road, and heap bytes held
// per node afterwards (glibc's in-use count, mapped chunks included).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameCells;
using tessel::datatypes::FrameColumnKind;
using tessel::graph::dir_graph::DirGraph;
namespace mutation = tessel::graph::mutation;
namespace cypher = tessel::graph::languages::cypher;

// Chunks in use from the heap and those glibc maps on their own: large arrays live in the second, and which
// side a large allocation lands on moves with glibc's adaptive threshold, so counting one side alone
// measures the allocator's history rather than the graph.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void add_column(DataFrame& frame, const char* name, FrameColumnKind kind, FrameCells cells) {
  if (!frame.add_column(name, kind, std::move(cells))) std::abort();
}

// The rows the statement makes: ids 1..n and names "f<i>".
DataFrame function_frame(std::int64_t n) {
  std::vector<std::optional<std::int64_t>> ids;
  std::vector<std::optional<std::string>> names;
  for (std::int64_t i = 1; i <= n; ++i) {
    ids.push_back(i);
    names.push_back("f" + std::to_string(i));
  }
  DataFrame frame;
  add_column(frame, "id", FrameColumnKind::Int64, std::move(ids));
  add_column(frame, "name", FrameColumnKind::String, std::move(names));
  return frame;
}

DataFrame defined_in_frame(std::int64_t n) {
  std::vector<std::optional<std::int64_t>> sources, targets;
  for (std::int64_t i = 1; i <= n; ++i) {
    sources.push_back(i);
    targets.push_back(0);
  }
  DataFrame frame;
  add_column(frame, "source", FrameColumnKind::Int64, std::move(sources));
  add_column(frame, "target", FrameColumnKind::Int64, std::move(targets));
  return frame;
}

// The statements run with the default options: UNWIND hands its items straight to the closing CREATE, so
// the million items are never held as rows and the default per-structure ceiling holds.
void run_cypher(benchmark::State& state, DirGraph& graph, const std::string& text) {
  const auto result = cypher::write::execute_mut(graph, text, cypher::statement::ExecuteOptions{});
  if (!result) state.SkipWithError(result.error().message().c_str());
}

void add_modules(benchmark::State& state, DirGraph& graph) {
  DataFrame modules;
  add_column(modules, "id", FrameColumnKind::Int64, std::vector<std::optional<std::int64_t>>{0});
  if (!mutation::add_nodes_batch(graph, std::move(modules), "Module", "id", std::nullopt, std::nullopt))
    state.SkipWithError("module batch refused");
}

void batch_road(benchmark::State& state, DirGraph& graph, std::int64_t n, bool with_relationships) {
  if (with_relationships) add_modules(state, graph);
  if (!mutation::add_nodes_batch(graph, function_frame(n), "Function", "id", std::nullopt, std::nullopt))
    state.SkipWithError("node batch refused");
  if (!with_relationships) return;
  mutation::ConnectionNames names;
  names.connection_type = "DEFINED_IN";
  names.source_type = "Function";
  names.source_id_field = "source";
  names.target_type = "Module";
  names.target_id_field = "target";
  mutation::DuplicateRowTracker tracker;
  if (!mutation::add_connections_batch(graph, defined_in_frame(n), names, std::nullopt, mutation::FirstLoad::Decide,
                                       tracker))
    state.SkipWithError("connection batch refused");
}

void cypher_road(benchmark::State& state, DirGraph& graph, std::int64_t n, bool with_relationships) {
  const std::string range = "UNWIND range(1, " + std::to_string(n) + ") AS i ";
  if (!with_relationships) {
    run_cypher(state, graph, range + "CREATE (:Function {id: i, name: 'f' + i})");
    return;
  }
  add_modules(state, graph);
  run_cypher(state, graph,
             "MATCH (m:Module {id: 0}) " + range + "CREATE (:Function {id: i, name: 'f' + i})-[:DEFINED_IN]->(m)");
}

template <typename Write>
std::pair<double, std::size_t> measured(Write&& write) {
  const std::size_t heap_before = heap_in_use();
  std::optional<DirGraph> graph(DirGraph::new_empty());
  const auto start = std::chrono::steady_clock::now();
  write(*graph);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t bytes = heap_in_use() - heap_before;
  graph.reset();
  return {seconds, bytes};
}

void BM_CreateAgainstBatchRoad(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const bool with_relationships = state.range(1) != 0;
  double cypher_seconds = 0, batch_seconds = 0;
  std::size_t cypher_bytes = 0, batch_bytes = 0;
  for (auto _ : state) {
    const auto [cs, cb] = measured([&](DirGraph& g) { cypher_road(state, g, n, with_relationships); });
    const auto [bs, bb] = measured([&](DirGraph& g) { batch_road(state, g, n, with_relationships); });
    cypher_seconds += cs;
    batch_seconds += bs;
    cypher_bytes = cb;
    batch_bytes = bb;
    state.SetIterationTime(cs);
  }
  const double nodes = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["cypher_nodes/s"] = benchmark::Counter(nodes / cypher_seconds);
  state.counters["batch_nodes/s"] = benchmark::Counter(nodes / batch_seconds);
  state.counters["ratio"] = benchmark::Counter(cypher_seconds / batch_seconds);
  state.counters["cypher_bytes/node"] = benchmark::Counter(static_cast<double>(cypher_bytes) / static_cast<double>(n));
  state.counters["batch_bytes/node"] = benchmark::Counter(static_cast<double>(batch_bytes) / static_cast<double>(n));
}
BENCHMARK(BM_CreateAgainstBatchRoad)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_MergeOnIndexedId(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DirGraph graph = DirGraph::new_empty();
    if (!mutation::add_nodes_batch(graph, function_frame(n), "Function", "id", std::nullopt, std::nullopt))
      state.SkipWithError("node batch refused");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    run_cypher(state, graph,
               "UNWIND range(1, " + std::to_string(n) + ") AS i MERGE (f:Function {id: i}) ON MATCH SET f.seen = true");
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  state.counters["merge_rows/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / seconds);
}
BENCHMARK(BM_MergeOnIndexedId)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
