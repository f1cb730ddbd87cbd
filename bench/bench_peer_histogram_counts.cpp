// One-hop counts from bound nodes (COUNT subqueries and size() of a pattern, one count per row) with the peer
// histograms against without them, on the code graph of bench_cypher_read (support/code_graph_generator). The
// graph takes the road users take: generated, saved as a portable file and opened again; every statement runs
// through the engine's query entry. Each iteration empties the graph's temporal caches, runs the statement
// with histograms off (TESSEL_PEER_HIST_BUILD_AFTER_NS at its largest value: counting node by node never
// builds one), then with the default threshold twice: the first of those counts node by node until the
// threshold and then builds the histogram, the second reads it. Reported: off_p50_us, build_p50_us,
// warm_p50_us and off_over_warm. VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::graph::dir_graph::DirGraph;
using vantrel::bench::median;
namespace engine = tessel::graph::engine;

constexpr const char* kThresholdVariable = "TESSEL_PEER_HIST_BUILD_AFTER_NS";

struct Fixture {
  engine::Graph graph = [] {
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::generate_code_graph(*built, shape);
    engine::Graph opened = vantrel::bench::save_and_open(std::move(built), "bench_peer_histogram_counts");
    std::fprintf(stderr, "graph of %zu functions built, saved and opened in %.1f s\n", shape.functions,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return opened;
  }();
  engine::Engine engine;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

std::optional<std::string> run_once(const std::string& text, double& micros, std::string& cell) {
  const tessel::param::QueryParams params;
  engine::QueryOptions options;
  options.params = &params;
  const auto start = std::chrono::steady_clock::now();
  const auto result = fixture().engine.query(*fixture().graph, text, options);
  micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  cell = result->rows.empty() ? "" : tessel::datatypes::value_debug(result->rows.front().front());
  return std::nullopt;
}

void run_modes(benchmark::State& state, const std::string& text) {
  vantrel::bench::print_explain(fixture().engine, *fixture().graph, text, {});
  std::vector<double> off, build, warm;
  for (auto _ : state) {
    temporal_caches(*fixture().graph).clear();
    ::setenv(kThresholdVariable, "18446744073709551615", 1);
    double micros = 0;
    std::string off_cell, build_cell, warm_cell;
    if (auto failed = run_once(text, micros, off_cell)) return state.SkipWithError(failed->c_str());
    off.push_back(micros);
    ::unsetenv(kThresholdVariable);
    // The time counted with histograms off stays out of the slot the next run counts in.
    temporal_caches(*fixture().graph).clear();
    if (auto failed = run_once(text, micros, build_cell)) return state.SkipWithError(failed->c_str());
    build.push_back(micros);
    if (auto failed = run_once(text, micros, warm_cell)) return state.SkipWithError(failed->c_str());
    warm.push_back(micros);
    if (off_cell != build_cell || off_cell != warm_cell)
      return state.SkipWithError("the runs with and without peer histograms gave different rows");
  }
  ::unsetenv(kThresholdVariable);
  state.counters["off_p50_us"] = median(off);
  state.counters["build_p50_us"] = median(build);
  state.counters["warm_p50_us"] = median(warm);
  state.counters["off_over_warm"] = median(off) / median(warm);
}

struct Statement {
  const char* name;
  std::string text;
  int iterations;
};

const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      // A peer judged by a label choice: the storage's typed counts cannot answer it, so each row walks.
      {"CallersOfEveryFunction", "MATCH (f:Function) RETURN sum(size((f)<-[:CALLS]-(:Function|Class))) AS n", 5},
      {"CalleesOfSomeFunctions",
       "MATCH (f:Function) WHERE f.complexity = 7 RETURN sum(COUNT { (f)-[:CALLS]->(:Function|Class) }) AS n", 5},
      // The storage counts this one by type; the histogram replaces a per-row count that is already cheap.
      {"TypedCallersOfEveryFunction", "MATCH (f:Function) RETURN sum(size((f)<-[:CALLS]-(:Function))) AS n", 5},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_statement_benchmarks(
      argc, argv, statements(), [](benchmark::State& state, const Statement& s) { run_modes(state, s.text); });
}
