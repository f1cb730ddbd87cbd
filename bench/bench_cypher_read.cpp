// Read-only Cypher on a generated code graph: 1,000,000 Function, 100,000 File and 150,000 Class nodes loaded
// through the node batch road, 4,000,000 CALLS relationships whose in-degree follows a power law (a few
// functions are called thousands of times, most 0-5 times) and 600,000 HAS_METHOD relationships, added through
// the storage's own edge insertion. The graph is then saved and opened again as `vantrel query` opens it, so
// every statement runs on what a user's graph holds after a load (no index built by hand); the run prints the
// load's time and the resident memory it added. Each benchmark runs one statement shape through the engine
// with the plan cache warm and reports the p50 and p95 latency of its iterations; the same run first prints
// the statement's EXPLAIN. VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "graph/languages/cypher/semantic/scope_validation.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

struct LoadedGraph {
  tessel::graph::engine::Graph graph;
  std::size_t functions = 0;
  std::size_t classes = 0;
};

const LoadedGraph& code_graph() {
  static const LoadedGraph loaded = [] {
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::generate_code_graph(*built, shape);
    // The index a user declares with CREATE INDEX before saving; it travels with the file.
    if (!tessel::graph::dir_graph::create_single_property_index(*built, "Class", "name")) std::abort();
    std::fprintf(stderr, "graph built in %.1f s (scale %.3f)\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 vantrel::bench::bench_scale());
    LoadedGraph out;
    out.functions = shape.functions;
    out.classes = shape.classes;
    out.graph = vantrel::bench::save_and_open(std::move(built), "bench_cypher_read");
    return out;
  }();
  return loaded;
}

// One engine for the whole run, as one command-line process or one Python module has.
tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

// Runs the statement once per iteration, with parameters drawn by `params_for(iteration)`.
template <typename ParamsFor>
void run_statement(benchmark::State& state, const std::string& text, ParamsFor params_for) {
  vantrel::bench::time_statement(state, bench_engine(), *code_graph().graph, text, params_for);
}

// Function ids spread over ranks: popular and ordinary callees alike.
tessel::param::QueryParams function_id_param(std::size_t i) {
  const std::size_t n = code_graph().functions;
  return {{"id", Value::string("f" + std::to_string((i * 7919) % n))}};
}

void BM_CallersById(benchmark::State& state) {
  run_statement(state, "MATCH (f:Function {id: $id})<-[:CALLS]-(c) RETURN c.qualified_name", function_id_param);
}

void BM_CallersByIdAnchorSecond(benchmark::State& state) {
  run_statement(state, "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.qualified_name", function_id_param);
}

void BM_CallersByIdInWhere(benchmark::State& state) {
  run_statement(state, "MATCH (c:Function)-[:CALLS]->(f:Function) WHERE f.id = $id RETURN c.qualified_name",
                function_id_param);
}

void BM_CalleesById(benchmark::State& state) {
  run_statement(state, "MATCH (f:Function {id: $id})-[:CALLS]->(g) RETURN g.qualified_name", function_id_param);
}

void BM_CalleesByIdAnchorSecond(benchmark::State& state) {
  run_statement(state, "MATCH (g:Function)<-[:CALLS]-(f:Function {id: $id}) RETURN g.qualified_name", function_id_param);
}

void BM_TwoHopCallersDistinct(benchmark::State& state) {
  run_statement(state,
                "MATCH (f:Function {id: $id})<-[:CALLS]-()<-[:CALLS]-(c) RETURN DISTINCT c.qualified_name LIMIT 100",
                function_id_param);
}

void BM_TwoHopCallersDistinctAnchorSecond(benchmark::State& state) {
  run_statement(state,
                "MATCH (c:Function)-[:CALLS]->()-[:CALLS]->(f:Function {id: $id}) RETURN DISTINCT c.qualified_name "
                "LIMIT 100",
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

void BM_LabelScanWithTwoPredicatesLimit(benchmark::State& state) {
  run_statement(state,
                "MATCH (f:Function) WHERE f.complexity > $k AND f.file_path STARTS WITH $prefix RETURN "
                "f.qualified_name LIMIT 50",
                [](std::size_t i) {
                  return tessel::param::QueryParams{{"k", Value::int64(40)},
                                                    {"prefix", Value::string("src/pkg" + std::to_string(i % 1000) + "/")}};
                });
}

void BM_MethodsOfClassByName(benchmark::State& state) {
  run_statement(state, "MATCH (c:Class {name: $name})-[:HAS_METHOD]->(m) RETURN m.name", [](std::size_t i) {
    return tessel::param::QueryParams{{"name", Value::string("Class" + std::to_string((i * 104729) % code_graph().classes))}};
  });
}

void BM_MethodsOfClassByNameAnchorSecond(benchmark::State& state) {
  run_statement(state, "MATCH (m)<-[:HAS_METHOD]-(c:Class {name: $name}) RETURN m.name", [](std::size_t i) {
    return tessel::param::QueryParams{{"name", Value::string("Class" + std::to_string((i * 104729) % code_graph().classes))}};
  });
}

// ---- planning ----

const char* const kReadPathStatements[] = {
    "MATCH (f:Function {id: $id})<-[:CALLS]-(c) RETURN c.qualified_name",
    "MATCH (c:Function)-[:CALLS]->(f:Function {id: $id}) RETURN c.qualified_name",
    "MATCH (c:Function)-[:CALLS]->()-[:CALLS]->(f:Function {id: $id}) RETURN DISTINCT c.qualified_name LIMIT 100",
    "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name, count(c) AS callers ORDER BY callers DESC LIMIT 20",
    "MATCH (f:Function) WHERE f.complexity > $k AND f.file_path STARTS WITH $prefix RETURN f.qualified_name LIMIT 50",
};

const tessel::param::QueryParams& planning_params() {
  static const tessel::param::QueryParams params{
      {"id", Value::string("f1")}, {"k", Value::int64(40)}, {"prefix", Value::string("src/pkg1/")}};
  return params;
}

namespace planner = tessel::graph::languages::cypher::planner;

// Plans the read-path statement of the benchmark's argument once per iteration, with no plan cache.
void plan_each_iteration(benchmark::State& state, const planner::StatementOptions& options) {
  const DirGraph& graph = *code_graph().graph;
  const char* text = kReadPathStatements[state.range(0)];
  for (auto _ : state) {
    auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(plan->plan.get());
  }
}

// Planning of one read-path statement (argument: its position), without any cache: parse, checks and passes.
void BM_PlanningCold(benchmark::State& state) {
  planner::StatementOptions options;
  options.params = &planning_params();
  plan_each_iteration(state, options);
}

// The same statement served from the parse and plan caches an engine holds.
void BM_PlanningCached(benchmark::State& state) {
  const DirGraph& graph = *code_graph().graph;
  const char* text = kReadPathStatements[state.range(0)];
  tessel::graph::languages::cypher::ParseCache parse_cache;
  planner::PlanCaches plan_caches;
  planner::StatementOptions options;
  options.params = &planning_params();
  options.parse_cache = &parse_cache;
  options.plan_caches = &plan_caches;
  for (auto _ : state) {
    auto plan = planner::plan_query_cached(graph, text, options, false);
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(plan->plan.get());
  }
}

// Planning served by the parse cache but not by a plan cache, as after a write or with other parameter
// values: the statement's binding is read from the cache, its passes run again.
void BM_PlanningParsed(benchmark::State& state) {
  tessel::graph::languages::cypher::ParseCache parse_cache;
  planner::StatementOptions options;
  options.params = &planning_params();
  options.parse_cache = &parse_cache;
  plan_each_iteration(state, options);
}

// The scope check alone over the parsed statement: the walk a parse-cache hit no longer repeats.
void BM_ScopeCheck(benchmark::State& state) {
  const auto parsed = tessel::graph::languages::cypher::parse_statement(kReadPathStatements[state.range(0)]);
  for (auto _ : state) {
    auto checked = tessel::graph::languages::cypher::semantic::validate_projection_scope(*parsed);
    benchmark::DoNotOptimize(checked);
  }
}

// Binding the parsed statement (scopes recorded, schema names gathered): done once per parse.
void BM_BindStatement(benchmark::State& state) {
  const auto parsed = tessel::graph::languages::cypher::parse_statement(kReadPathStatements[state.range(0)]);
  for (auto _ : state) {
    auto bound = tessel::graph::languages::cypher::semantic::bind_statement(*parsed);
    benchmark::DoNotOptimize(bound);
  }
}

// Runs the statement once per iteration, each with the next function's id, and reports the p50.
void time_plan_and_run(benchmark::State& state, const std::string& text, const std::set<std::string>& skipped) {
  const DirGraph& graph = *code_graph().graph;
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

// ---- a two-MATCH join with and without the ordering passes (argument 1: passes on) ----

void BM_TwoMatchJoin(benchmark::State& state) {
  std::set<std::string> skipped;
  if (state.range(0) == 0)
    skipped = {"reorder_match_clauses", "reorder_cyclic_pattern_edges", "optimize_pattern_start_node",
               "reorder_match_patterns"};
  time_plan_and_run(state,
                    "MATCH (k:Class)-[:HAS_METHOD]->(f:Function) MATCH (f {id: $id})<-[:CALLS]-(c) RETURN k.name, c.name",
                    skipped);
}

// ---- the simplification passes, each on and off ----

struct PassShape {
  const char* text;
  const char* pass;
};

// Fixed-length relationships without a variable become explicit hops; an OR chain of equalities on one
// property becomes one membership test.
const PassShape kPassShapes[] = {
    {"MATCH (f:Function {id: $id})-[:CALLS*2]->(g) RETURN g.qualified_name", "lower_fixed_var_length_hops"},
    {"MATCH (c)-[:CALLS*1]->(f:Function {id: $id}) RETURN c.qualified_name", "lower_fixed_var_length_hops"},
    {"MATCH (f:Function) WHERE f.complexity = 3 OR f.complexity = 5 OR f.complexity = 7 OR f.complexity = 11 "
     "RETURN f.qualified_name LIMIT 50",
     "fold_or_to_in"},
    // Distinct ends of a variable-length walk: a distance frontier instead of every path.
    {"MATCH (f:Function {id: $id})-[:CALLS*1..3]->(g) RETURN DISTINCT g.qualified_name", "mark_fast_var_length_paths"},
    {"MATCH (f:Function {id: $id})<-[:CALLS*1..3]-(c) RETURN count(DISTINCT c)", "mark_fast_var_length_paths"},
    // Every HAS_METHOD relationship ends at a Function: the far label test is left out.
    {"MATCH (k:Class)-[:HAS_METHOD]->(f:Function) RETURN k.name, f.name LIMIT 2000", "mark_skip_target_type_check"},
};

// Argument 0: the shape; argument 1: the pass on (1) or off (0).
void BM_SimplificationPass(benchmark::State& state) {
  const PassShape& shape = kPassShapes[state.range(0)];
  std::set<std::string> skipped;
  if (state.range(1) == 0) skipped.insert(shape.pass);
  time_plan_and_run(state, shape.text, skipped);
}

BENCHMARK(BM_CallersById)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CallersByIdAnchorSecond)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CallersByIdInWhere)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CalleesById)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CalleesByIdAnchorSecond)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_TwoHopCallersDistinct)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_TwoHopCallersDistinctAnchorSecond)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_TopFunctionsByInDegree)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LabelScanWithPredicateLimit)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LabelScanWithTwoPredicatesLimit)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_MethodsOfClassByName)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_MethodsOfClassByNameAnchorSecond)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_PlanningCold)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanningCached)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanningParsed)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeCheck)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindStatement)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoMatchJoin)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_SimplificationPass)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
