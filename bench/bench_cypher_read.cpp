// Read-only Cypher on a generated code graph: 1,000,000 Function, 100,000 File and 150,000 Class nodes loaded
// through the node batch road, 4,000,000 CALLS relationships whose in-degree follows a power law (a few
// functions are called thousands of times, most 0-5 times) and 600,000 HAS_METHOD relationships, added through
// the storage's own edge insertion. Each benchmark runs one statement shape through `execute_read` with the
// plan cache warm and reports the p50 and p95 latency of its iterations; the same run first prints the
// statement's EXPLAIN. VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace cypher = tessel::graph::languages::cypher::statement;
namespace storage = tessel::graph::storage;

double scale() {
  const char* text = std::getenv("VANTREL_BENCH_SCALE");
  return text != nullptr ? std::max(0.001, std::atof(text)) : 1.0;
}

std::size_t scaled(std::size_t n) { return std::max<std::size_t>(1, static_cast<std::size_t>(n * scale())); }

// One batch of nodes: ids "<prefix><i>", names "<name_prefix><i>", qualified names and line counts.
DataFrame node_frame(const char* prefix, const char* name_prefix, std::size_t from, std::size_t to) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const std::string name = name_prefix + std::to_string(i);
    rows.push_back({Value::string(prefix + std::to_string(i)), Value::string(name),
                    Value::string("pkg" + std::to_string(i % 1000) + "." + name),
                    Value::int64(static_cast<std::int64_t>((i * 7) % 500))});
  }
  auto frame = DataFrame::from_rows({"id", "name", "qualified_name", "lines"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

void load_nodes(DirGraph& graph, const char* type, const char* prefix, const char* name_prefix, std::size_t count) {
  constexpr std::size_t kBatch = 100'000;
  for (std::size_t from = 0; from < count; from += kBatch) {
    auto report = tessel::graph::mutation::add_nodes_batch(
        graph, node_frame(prefix, name_prefix, from, std::min(count, from + kBatch)), type, "id", "name", std::nullopt);
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().c_str());
      std::abort();
    }
  }
}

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
    g.functions = scaled(1'000'000);
    g.classes = scaled(150'000);
    load_nodes(g.graph, "Function", "f", "fn_", g.functions);
    load_nodes(g.graph, "File", "file", "file_", scaled(100'000));
    load_nodes(g.graph, "Class", "c", "Class", g.classes);
    // Nodes are numbered in load order: functions first, then files, then classes.
    const auto class_base = static_cast<std::uint32_t>(g.functions + scaled(100'000));
    storage::EdgeRecord calls;
    calls.connection_type = g.graph.store.interner.intern("CALLS");
    storage::EdgeRecord has_method;
    has_method.connection_type = g.graph.store.interner.intern("HAS_METHOD");
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t n = g.functions;
    for (std::size_t e = 0; e < scaled(4'000'000); ++e) {
      // Rank r = n * u^2 puts about 0.1% of all calls on rank 0; a fixed odd multiplier spreads ranks over ids.
      const auto rank = static_cast<std::size_t>(static_cast<double>(n) * std::pow(unit(random), 2.0));
      const auto target = static_cast<std::uint32_t>((std::min(rank, n - 1) * 2654435761ULL) % n);
      const auto source = static_cast<std::uint32_t>(random() % n);
      storage::storage_add_edge(g.graph.store.backend, source, target, calls);
    }
    for (std::size_t f = 0; f < std::min(n, scaled(600'000)); ++f) {
      storage::storage_add_edge(g.graph.store.backend, class_base + static_cast<std::uint32_t>(f % g.classes),
                                static_cast<std::uint32_t>(f), has_method);
    }
    g.graph.ensure_id_index("Function");
    g.graph.ensure_id_index("Class");
    if (!g.graph.create_single_property_index("Class", "name")) std::abort();
    g.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "graph built in %.1f s (scale %.3f)\n", g.build_seconds, scale());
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
