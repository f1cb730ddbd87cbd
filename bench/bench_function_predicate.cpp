// A scalar function call in a WHERE over 1,000,000 Function nodes: `toLower(n.name) STARTS WITH 'parse'` set
// against the same predicate without the call, `n.name STARTS WITH 'parse'`, in the same run and interleaved
// iteration by iteration, so that the noise of a shared machine falls on both alike. The graph takes the road
// users take: nodes loaded through the node batch road, saved as a portable file, then opened the way
// `vantrel query` opens it, and every statement runs through the engine's query entry. Reported per row:
// nanoseconds and heap allocations of each form, and the ratio of the two times. VANTREL_BENCH_SCALE (default
// 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "graph/engine/engine.hpp"
#include "support/named_nodes.hpp"

namespace {

namespace engine = tessel::graph::engine;
using vantrel::bench::CountRuns;

// Names of mixed case, one in ten starting "Parse" and one in ten "parse", so that lowering changes the answer.
std::string function_name(std::size_t i) {
  switch (i % 10) {
    case 0: return "Parse_" + std::to_string(i);
    case 1: return "parse_" + std::to_string(i);
    case 2: return "load_Parse_" + std::to_string(i);
    default: return "fn_" + std::to_string(i);
  }
}

// Built, saved and opened again once per run; the file is removed once it has been read.
const engine::Graph& saved_graph() {
  static const engine::Graph opened = vantrel::bench::saved_function_nodes(vantrel::bench::scaled_node_count(),
                                                                           function_name, "bench_function_predicate");
  return opened;
}

void BM_FunctionInWhere(benchmark::State& state) {
  static const std::string kWithCall =
      "MATCH (n:Function) WHERE toLower(n.name) STARTS WITH 'parse' RETURN count(n)";
  static const std::string kWithoutCall = "MATCH (n:Function) WHERE n.name STARTS WITH 'parse' RETURN count(n)";
  engine::Engine eng;
  const double rows = static_cast<double>(vantrel::bench::scaled_node_count());
  const auto& graph = *saved_graph();
  const engine::QueryOptions options;
  CountRuns with_call;
  CountRuns without_call;
  // Warm the plan cache and the pages of the opened graph for both forms before measuring.
  CountRuns warm;
  for (const std::string* text : {&kWithCall, &kWithoutCall}) {
    if (auto failed = vantrel::bench::run_count(eng, graph, *text, options, warm)) {
      state.SkipWithError(failed->c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (auto [text, into] : {std::pair{&kWithCall, &with_call}, std::pair{&kWithoutCall, &without_call}}) {
      if (auto failed = vantrel::bench::run_count(eng, graph, *text, options, *into)) {
        state.SkipWithError(failed->c_str());
        return;
      }
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["call_ns_per_row"] = with_call.seconds * 1e9 / (runs * rows);
  state.counters["plain_ns_per_row"] = without_call.seconds * 1e9 / (runs * rows);
  state.counters["time_ratio"] = with_call.seconds / without_call.seconds;
  state.counters["call_allocs_per_row"] = static_cast<double>(with_call.allocations) / (runs * rows);
  state.counters["plain_allocs_per_row"] = static_cast<double>(without_call.allocations) / (runs * rows);
  // The call lowers "Parse_..." too, so it must match two tenths of the rows where the plain form matches one.
  state.counters["call_matches"] = static_cast<double>(with_call.matches);
  state.counters["plain_matches"] = static_cast<double>(without_call.matches);
}

BENCHMARK(BM_FunctionInWhere)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
