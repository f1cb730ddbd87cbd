// OPTIONAL MATCH, EXISTS and shortestPath on graphs that take the user's road: built through the node batch
// road and the storage's own edge insertion, saved as a .tsl file, loaded back as `vantrel query` loads it,
// then queried through the engine. Two graphs:
//   - 100,000 Function nodes with 300,000 random CALLS relationships: OPTIONAL MATCH + count and an EXISTS
//     filter, each beside the statement the planner fuses for the same answer (the ratio is the figure);
//   - 1,000,000 N nodes with 3,000,000 random E relationships: shortestPath between random pairs (p50, p95).
// VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;
namespace cypher = tessel::graph::languages::cypher::statement;
namespace io = tessel::graph::io;
namespace storage = tessel::graph::storage;

double scale() {
  const char* text = std::getenv("VANTREL_BENCH_SCALE");
  return text != nullptr ? std::max(0.001, std::atof(text)) : 1.0;
}

std::size_t scaled(std::size_t n) { return std::max<std::size_t>(2, static_cast<std::size_t>(n * scale())); }

void add_nodes(DirGraph& graph, const char* type, std::size_t count) {
  constexpr std::size_t kBatch = 100'000;
  for (std::size_t from = 0; from < count; from += kBatch) {
    std::vector<std::vector<Value>> rows;
    for (std::size_t i = from; i < std::min(count, from + kBatch); ++i)
      rows.push_back({Value::string("n" + std::to_string(i)), Value::string("fn_" + std::to_string(i))});
    auto frame = DataFrame::from_rows({"id", "name"}, std::move(rows));
    if (!frame) std::abort();
    auto report = tessel::graph::mutation::add_nodes_batch(graph, std::move(*frame), type, "id", "name", std::nullopt);
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().c_str());
      std::abort();
    }
  }
}

// Builds `nodes` nodes of `type` and `relationships` random ones of `relationship`, saves them, and loads the
// file back; the file is removed once loaded.
SharedGraph saved_and_loaded(const char* type, std::size_t nodes, const char* relationship, std::size_t relationships,
                             unsigned seed) {
  auto built = std::make_shared<DirGraph>(DirGraph::new_empty());
  add_nodes(*built, type, nodes);
  storage::EdgeRecord record;
  record.connection_type = built->store.interner.intern(relationship);
  std::mt19937_64 random(seed);
  for (std::size_t e = 0; e < relationships; ++e) {
    const auto source = static_cast<std::uint32_t>(random() % nodes);
    const auto target = static_cast<std::uint32_t>(random() % nodes);
    storage::storage_add_edge(built->store.backend, source, target, record);
  }
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("vantrel_bench_clauses_" + std::to_string(::getpid()) + "_" + type + ".tsl");
  if (auto saved = io::save_graph_to_path(built, path); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().message.c_str());
    std::abort();
  }
  built.reset();
  auto loaded = io::load_graph_default(path);
  std::filesystem::remove(path);
  if (!loaded) {
    std::fprintf(stderr, "load failed\n");
    std::abort();
  }
  return std::move(*loaded);
}

const DirGraph& functions_graph() {
  static const SharedGraph graph = saved_and_loaded("Function", scaled(100'000), "CALLS", scaled(300'000), 7);
  return *graph;
}

const DirGraph& large_graph() {
  static const SharedGraph graph = saved_and_loaded("N", scaled(1'000'000), "E", scaled(3'000'000), 11);
  return *graph;
}

tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

void print_plan(const DirGraph& graph, const std::string& text, const tessel::param::QueryParams& params) {
  cypher::ExecuteOptions options;
  options.params = &params;
  const auto plan = bench_engine().query(graph, "EXPLAIN " + text, options);
  std::fprintf(stderr, "EXPLAIN %s\n", text.c_str());
  if (!plan) return;
  for (const auto& row : plan->rows) std::fprintf(stderr, "  %s\n", row[1].as_string().c_str());
}

template <typename ParamsFor>
void run_statement(benchmark::State& state, const DirGraph& graph, const std::string& text, ParamsFor params_for) {
  print_plan(graph, text, params_for(0));
  std::vector<double> micros;
  std::size_t iteration = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const tessel::param::QueryParams params = params_for(iteration++);
    cypher::ExecuteOptions options;
    options.params = &params;
    const auto start = std::chrono::steady_clock::now();
    const auto result = bench_engine().query(graph, text, options);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    rows += result->rows.size();
    benchmark::DoNotOptimize(result->rows.data());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  state.counters["rows_per_run"] = static_cast<double>(rows) / static_cast<double>(micros.size());
}

tessel::param::QueryParams no_params(std::size_t) { return {}; }

void BM_OptionalMatchCount(benchmark::State& state) {
  run_statement(state, functions_graph(),
                "MATCH (f:Function) OPTIONAL MATCH (f)-[:CALLS]->(g) RETURN count(f), count(g)", no_params);
}

// The baseline of the row above: the count the planner fuses.
void BM_FusedMatchCount(benchmark::State& state) {
  run_statement(state, functions_graph(), "MATCH (f:Function)-[:CALLS]->(g) RETURN count(g)", no_params);
}

void BM_ExistsFilter(benchmark::State& state) {
  run_statement(state, functions_graph(),
                "MATCH (f:Function) WHERE EXISTS { (f)-[:CALLS]->() } RETURN count(f)", no_params);
}

// The baseline of the row above: the same filter as a pattern predicate.
void BM_PatternPredicateFilter(benchmark::State& state) {
  run_statement(state, functions_graph(), "MATCH (f:Function) WHERE (f)-[:CALLS]->() RETURN count(f)", no_params);
}

void BM_ShortestPathRandomPairs(benchmark::State& state) {
  const std::size_t n = scaled(1'000'000);
  run_statement(state, large_graph(),
                "MATCH p = shortestPath((a:N {id: $a})-[:E*]->(b:N {id: $b})) RETURN length(p)",
                [n](std::size_t i) {
                  std::mt19937_64 random(1000 + i);
                  return tessel::param::QueryParams{{"a", Value::string("n" + std::to_string(random() % n))},
                                                    {"b", Value::string("n" + std::to_string(random() % n))}};
                });
}

BENCHMARK(BM_FusedMatchCount)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OptionalMatchCount)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PatternPredicateFilter)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ExistsFilter)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShortestPathRandomPairs)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
