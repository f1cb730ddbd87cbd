// OPTIONAL MATCH, EXISTS and shortestPath on graphs that take the user's road: built through the node batch
// road and the storage's own edge insertion, saved as a .tsl file, loaded back as `vantrel query` loads it,
// then queried through the engine. Two graphs:
//   - 100,000 Function nodes with 300,000 random CALLS relationships: OPTIONAL MATCH + count and an EXISTS
//     filter, each beside the statement the planner fuses for the same answer (the ratio is the figure);
//   - 1,000,000 N nodes with 3,000,000 random E relationships: shortestPath between random pairs (p50, p95).
// VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;
namespace storage = tessel::graph::storage;

std::size_t scaled(std::size_t n) {
  return std::max<std::size_t>(2, static_cast<std::size_t>(static_cast<double>(n) * vantrel::bench::bench_scale()));
}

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

// Builds `nodes` nodes of `type` and `relationships` random ones of `relationship`, then saves and opens them.
SharedGraph saved_and_opened(const char* type, std::size_t nodes, const char* relationship, std::size_t relationships,
                             unsigned seed) {
  auto built = std::make_shared<DirGraph>(DirGraph::new_empty());
  add_nodes(*built, type, nodes);
  storage::EdgeRecord record;
  record.connection_type = graph_intern(*built, relationship);
  std::mt19937_64 random(seed);
  for (std::size_t e = 0; e < relationships; ++e) {
    const auto source = static_cast<std::uint32_t>(random() % nodes);
    const auto target = static_cast<std::uint32_t>(random() % nodes);
    storage::storage_add_edge(graph_backend_for_write(*built), source, target, record);
  }
  return vantrel::bench::save_and_open(std::move(built), std::string("bench_cypher_clauses_") + type);
}

const DirGraph& functions_graph() {
  static const SharedGraph graph = saved_and_opened("Function", scaled(100'000), "CALLS", scaled(300'000), 7);
  return *graph;
}

const DirGraph& large_graph() {
  static const SharedGraph graph = saved_and_opened("N", scaled(1'000'000), "E", scaled(3'000'000), 11);
  return *graph;
}

tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

template <typename ParamsFor>
void run_statement(benchmark::State& state, const DirGraph& graph, const std::string& text, ParamsFor params_for) {
  vantrel::bench::time_statement(state, bench_engine(), graph, text, params_for);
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
