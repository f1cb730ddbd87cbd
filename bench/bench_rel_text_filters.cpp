// Text tests on relationship properties (STARTS WITH, CONTAINS, ENDS WITH on `r.kind`) with the relationship
// push-down on and off, on the generated code graph of bench_cypher_read whose CALLS relationships carry a
// `kind` text. The graph is saved and opened again as `vantrel query` opens it. With the push-down off the test
// stays in the WHERE and runs on finished rows; with it on the hop tests each relationship while it expands.
// Each benchmark reports the p50 of planning and running the statement. VANTREL_BENCH_SCALE (default 1.0) scales
// every count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

struct LoadedGraph {
  tessel::graph::engine::Graph graph;
  std::size_t functions = 0;
};

const LoadedGraph& code_graph() {
  static const LoadedGraph loaded = [] {
    vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    shape.call_kinds = true;
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::generate_code_graph(*built, shape);
    std::fprintf(stderr, "graph built in %.1f s (scale %.3f)\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 vantrel::bench::bench_scale());
    LoadedGraph out;
    out.functions = shape.functions;
    out.graph = vantrel::bench::save_and_open(std::move(built), "bench_rel_text_filters");
    return out;
  }();
  return loaded;
}

tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

// Function ids spread over ranks: popular and ordinary callees alike.
tessel::param::QueryParams function_id_param(std::size_t i) {
  const std::size_t n = code_graph().functions;
  return {{"id", Value::string("f" + std::to_string((i * 7919) % n))}};
}

const char* const kShapes[] = {
    "MATCH (f:Function {id: $id})<-[r:CALLS]-(c) WHERE r.kind STARTS WITH 'dyn' RETURN c.qualified_name",
    "MATCH (c:Function)-[r:CALLS]->(f:Function {id: $id}) WHERE r.kind CONTAINS 'ect' RETURN c.qualified_name",
    "MATCH (f:Function {id: $id})<-[r:CALLS]-()<-[s:CALLS]-(c) WHERE r.kind ENDS WITH 'ual' AND s.kind STARTS WITH "
    "'dir' RETURN DISTINCT c.qualified_name LIMIT 100",
    "MATCH (a:Function)-[r:CALLS]->(b) WHERE r.kind STARTS WITH 'call' RETURN a.qualified_name, b.qualified_name "
    "LIMIT 1000",
};

// Argument 0: the statement; argument 1: the push-down on (1) or off (0).
void BM_RelTextFilter(benchmark::State& state) {
  const std::string text = kShapes[state.range(0)];
  const DirGraph& graph = *code_graph().graph;
  std::set<std::string> skipped;
  if (state.range(1) == 0) skipped.insert("extract_pushable_rel_predicates");
  if (state.range(1) == 1) vantrel::bench::print_explain(bench_engine(), graph, text, function_id_param(0));
  std::vector<double> micros;
  std::size_t iteration = 0;
  for (auto _ : state) {
    const auto took = vantrel::bench::plan_and_run_micros(state, graph, text, function_id_param(iteration++), skipped);
    if (!took) return;
    micros.push_back(*took);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
}

BENCHMARK(BM_RelTextFilter)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
