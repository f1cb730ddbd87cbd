/*
 * Prints plans, times single statements and reduces the latencies to benchmark counters. One path
 * goes through the engine for EXPLAIN; the other calls the planner and the clause pipeline
 * directly, which is what lets a caller switch off passes by name. Failures while timing are put
 * on the benchmark state, while a failed EXPLAIN is only printed.
 */
#include "support/statement_timing.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"

namespace vantrel::bench {

void print_explain(tessel::graph::engine::Engine& engine, const tessel::graph::dir_graph::DirGraph& graph,
                   const std::string& text, const tessel::param::QueryParams& params, bool fusions_off) {
  tessel::graph::engine::QueryOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  const auto plan = engine.query(graph, "EXPLAIN " + text, options);
  std::fprintf(stderr, "EXPLAIN %s\n", text.c_str());
  if (!plan) {
    std::fprintf(stderr, "  error: %s\n", plan.error().message().c_str());
    return;
  }
  // One line per plan step: its number, its operation and the estimated rows.
  for (const auto& row : plan->rows) {
    std::string line;
    for (const auto& cell : row) line += "  " + tessel::datatypes::value_to_text(cell);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::optional<double> plan_and_run_micros(benchmark::State& state, const tessel::graph::dir_graph::DirGraph& graph,
                                          const std::string& text, const tessel::param::QueryParams& params,
                                          std::set<std::string> skipped) {
  namespace cypher_ns = tessel::graph::languages::cypher;
  namespace planner = cypher_ns::planner;
  planner::StatementOptions options;
  options.params = &params;
  options.skip_passes = std::move(skipped);
  // The clock starts after the options are filled in and stops before the result is checked, so it
  // covers planning plus execution and no error handling.
  const auto start = std::chrono::steady_clock::now();
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) {
    // SkipWithError only marks the state; the empty return is what tells the caller to leave its
    // loop.
    state.SkipWithError(plan.error().message().c_str());
    return std::nullopt;
  }
  cypher_ns::executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &params;
  auto rows = cypher_ns::statement::run_clause_pipeline(ex, plan->plan->steps, cypher_ns::executor::ResultSet{});
  const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!rows) {
    state.SkipWithError(rows.error().c_str());
    return std::nullopt;
  }
  benchmark::DoNotOptimize(rows->rows.data());
  return micros;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Four values give index 2, the third smallest.
  return values[values.size() / 2];
}

void report_latency(benchmark::State& state, std::vector<double> micros, std::size_t rows) {
  const double runs = static_cast<double>(micros.size());
  // This must be read before the sort, while the front is still the first run.
  state.counters["first_us"] = micros.front();
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  // The rank is rounded down: 40 runs give index 38, the second largest latency.
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  // This is a mean over the runs, since rows is their total.
  state.counters["rows_per_run"] = static_cast<double>(rows) / runs;
}

}  // namespace vantrel::bench
