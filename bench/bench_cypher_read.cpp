// Read-only Cypher on the generated code graph of support/code_graph_generator: 1,000,000 Function, 100,000
// File and 150,000 Class nodes, 4,000,000 power-law CALLS and 600,000 HAS_METHOD relationships. Each
// benchmark runs one statement shape through `execute_read` with the plan cache warm and reports the p50 and
// p95 latency of its iterations; the same run first prints the statement's EXPLAIN. VANTREL_BENCH_SCALE
// (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/code_graph_generator.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace cypher = tessel::graph::languages::cypher::statement;

struct CodeGraph {
  DirGraph graph = DirGraph::new_empty();
  std::size_t functions = 0;
  std::size_t classes = 0;
  double build_seconds = 0;
};

const CodeGraph& code_graph() {
  static const CodeGraph built = [] {
    CodeGraph g;
    const auto start = std::chrono::steady_clock::now();
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    g.functions = shape.functions;
    g.classes = shape.classes;
    vantrel::bench::generate_code_graph(g.graph, shape);
    g.graph.ensure_id_index("Function");
    g.graph.ensure_id_index("Class");
    if (!g.graph.create_single_property_index("Class", "name")) std::abort();
    g.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "graph built in %.1f s (%zu functions)\n", g.build_seconds, g.functions);
    return g;
  }();
  return built;
}

// One engine for the whole run, as one command-line process or one Python module has.
tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

void print_explain(const DirGraph& graph, const std::string& text, const tessel::param::QueryParams& params) {
  cypher::ExecuteOptions options;
  options.params = &params;
  const auto plan = bench_engine().query(graph, "EXPLAIN " + text, options);
  std::fprintf(stderr, "EXPLAIN %s\n", text.c_str());
  if (!plan) {
    std::fprintf(stderr, "  error: %s\n", plan.error().message().c_str());
    return;
  }
  for (const auto& row : plan->rows) std::fprintf(stderr, "  %s\n", tessel::datatypes::value_to_text(row.front()).c_str());
}

// Runs the statement once per iteration, with parameters drawn by `params_for(iteration)`.
template <typename ParamsFor>
void run_statement(benchmark::State& state, const std::string& text, ParamsFor params_for) {
  const CodeGraph& g = code_graph();
  print_explain(g.graph, text, params_for(0));
  std::vector<double> micros;
  std::size_t iteration = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const tessel::param::QueryParams params = params_for(iteration++);
    cypher::ExecuteOptions options;
    options.params = &params;
    const auto start = std::chrono::steady_clock::now();
    const auto result = bench_engine().query(g.graph, text, options);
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

// Function ids spread over ranks: popular and ordinary callees alike.
tessel::param::QueryParams function_id_param(std::size_t i) {
  const std::size_t n = code_graph().functions;
  return {{"id", Value::string("f" + std::to_string((i * 7919) % n))}};
}

void BM_CallersById(benchmark::State& state) {
  run_statement(state, "MATCH (f:Function {id: $id})<-[:CALLS]-(c) RETURN c.qualified_name", function_id_param);
}

void BM_TwoHopCallersDistinct(benchmark::State& state) {
  run_statement(state,
                "MATCH (f:Function {id: $id})<-[:CALLS]-()<-[:CALLS]-(c) RETURN DISTINCT c.qualified_name LIMIT 100",
                function_id_param);
}

void BM_TopFunctionsByInDegree(benchmark::State& state) {
  run_statement(state,
                "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name, count(c) AS callers ORDER BY callers DESC "
                "LIMIT 20",
                [](std::size_t) { return tessel::param::QueryParams{}; });
}

void BM_LabelScanWithPredicateLimit(benchmark::State& state) {
  run_statement(state, "MATCH (f:Function) WHERE f.lines = $lines RETURN f.qualified_name LIMIT 50",
                [](std::size_t i) { return tessel::param::QueryParams{{"lines", Value::int64(static_cast<std::int64_t>(i % 500))}}; });
}

void BM_MethodsOfClassByName(benchmark::State& state) {
  run_statement(state, "MATCH (c:Class {name: $name})-[:HAS_METHOD]->(m) RETURN m.name", [](std::size_t i) {
    return tessel::param::QueryParams{{"name", Value::string("Class" + std::to_string((i * 104729) % code_graph().classes))}};
  });
}

BENCHMARK(BM_CallersById)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_TwoHopCallersDistinct)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_TopFunctionsByInDegree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LabelScanWithPredicateLimit)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_MethodsOfClassByName)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
