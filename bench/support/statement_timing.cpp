#include "support/statement_timing.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "datatypes/value_text.hpp"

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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report_latency(benchmark::State& state, std::vector<double> micros, std::size_t rows) {
  const double runs = static_cast<double>(micros.size());
  state.counters["first_us"] = micros.front();
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  state.counters["rows_per_run"] = static_cast<double>(rows) / runs;
}

}  // namespace vantrel::bench
