#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "param/query_params.hpp"

// Statement timing shared by the Cypher benchmarks: each runs statements through one engine (as one command-line
// process or one Python module does) on a graph that was saved and opened again, and reports latency quantiles.
namespace vantrel::bench {

// Prints the statement's EXPLAIN to standard error, so a run shows the plan its figures belong to; with
// `fusions_off` the plan the statement runs with the planner's fusions switched off.
void print_explain(tessel::graph::engine::Engine& engine, const tessel::graph::dir_graph::DirGraph& graph,
                   const std::string& text, const tessel::param::QueryParams& params, bool fusions_off = false);

// The middle value of `values` (the upper one of an even count); `values` must not be empty.
double median(std::vector<double> values);

// Sets first_us (what is built on first use: plans, id indexes), p50_us, p95_us and rows_per_run from the
// iterations' latencies in microseconds, in the order they ran. `micros` must not be empty.
void report_latency(benchmark::State& state, std::vector<double> micros, std::size_t rows);

// Plans the statement with the named passes switched off and runs it clause by clause; the microseconds of both,
// or none after reporting the failure on the state.
std::optional<double> plan_and_run_micros(benchmark::State& state, const tessel::graph::dir_graph::DirGraph& graph,
                                          const std::string& text, const tessel::param::QueryParams& params,
                                          std::set<std::string> skipped);

// Prints the EXPLAIN, then runs `text` once per iteration with the parameters `params_for(iteration)` gives;
// an error ends the benchmark with its message. With `fusions_off` the statement runs clause by clause.
template <typename ParamsFor>
void time_statement(benchmark::State& state, tessel::graph::engine::Engine& engine,
                    const tessel::graph::dir_graph::DirGraph& graph, const std::string& text, ParamsFor params_for,
                    bool fusions_off = false) {
  print_explain(engine, graph, text, params_for(0), fusions_off);
  std::vector<double> micros;
  std::size_t iteration = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    const tessel::param::QueryParams params = params_for(iteration++);
    tessel::graph::engine::QueryOptions options;
    options.params = &params;
    options.fusions_off = fusions_off;
    const auto start = std::chrono::steady_clock::now();
    const auto result = engine.query(graph, text, options);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    rows += result->rows.size();
    benchmark::DoNotOptimize(result->rows.data());
  }
  if (!micros.empty()) report_latency(state, std::move(micros), rows);
}

// Registers one benchmark per statement (its `name`, run `iterations` times, reported in milliseconds) that
// calls `run(state, statement)`, then runs those the command line selects; main's exit status.
template <typename Statement, typename Run>
int run_statement_benchmarks(int argc, char** argv, const std::vector<Statement>& statements, Run run) {
  for (const Statement& s : statements) {
    benchmark::RegisterBenchmark(s.name, [&s, run](benchmark::State& state) { run(state, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(s.iterations);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vantrel::bench
