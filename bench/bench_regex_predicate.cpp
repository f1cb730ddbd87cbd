// Regular expressions in a WHERE over 1,000,000 Function nodes: `n.name =~ 'parse_.*'` and
// `text_match_regex(n.name, '^parse_')` set against `n.name STARTS WITH 'parse_'`, which selects the same rows
// without a pattern, in the same run and interleaved iteration by iteration, so that the noise of a shared machine
// falls on all three alike. Each row finds its compiled pattern through the statement's patterns and the engine's
// cache, so the figures show what that lookup and the match cost against a plain string test. The graph takes the road users take: nodes loaded through the node
// batch road, saved as a portable file, then opened the way `vantrel query` opens it, and every statement runs
// through the engine's query entry, serially (argument 0) or with the parallel permission (argument 1). Reported
// per row: nanoseconds and heap allocations of each form, and the ratios of the pattern forms' times to the plain
// form's. VANTREL_BENCH_SCALE (default 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "graph/engine/engine.hpp"
#include "support/named_nodes.hpp"

namespace {

namespace engine = tessel::graph::engine;
using vantrel::bench::CountRuns;

// One name in five starts "parse_"; the others differ from it in their first few bytes or only later.
std::string function_name(std::size_t i) {
  switch (i % 5) {
    case 0: return "parse_" + std::to_string(i);
    case 1: return "Parse_" + std::to_string(i);
    case 2: return "parser" + std::to_string(i);
    default: return "fn_" + std::to_string(i);
  }
}

// Built, saved and opened again once per run; the file is removed once it has been read.
const engine::Graph& saved_graph() {
  static const engine::Graph opened =
      vantrel::bench::saved_function_nodes(vantrel::bench::scaled_node_count(), function_name, "bench_regex_predicate");
  return opened;
}

void BM_RegexInWhere(benchmark::State& state) {
  static const std::array<std::string, 3> kForms = {
      "MATCH (n:Function) WHERE n.name =~ 'parse_.*' RETURN count(n)",
      "MATCH (n:Function) WHERE text_match_regex(n.name, '^parse_') RETURN count(n)",
      "MATCH (n:Function) WHERE n.name STARTS WITH 'parse_' RETURN count(n)",
  };
  engine::QueryOptions options;
  options.parallel = state.range(0) != 0;
  engine::Engine eng;
  const double rows = static_cast<double>(vantrel::bench::scaled_node_count());
  const auto& graph = *saved_graph();
  std::array<CountRuns, 3> measured;
  // Warm the caches and the pages of the opened graph for every form before measuring.
  CountRuns warm;
  for (const std::string& text : kForms) {
    if (auto failed = vantrel::bench::run_count(eng, graph, text, options, warm)) {
      state.SkipWithError(failed->c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (std::size_t k = 0; k < kForms.size(); ++k) {
      if (auto failed = vantrel::bench::run_count(eng, graph, kForms[k], options, measured[k])) {
        state.SkipWithError(failed->c_str());
        return;
      }
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  const auto per_row = [&](double total) { return total / (runs * rows); };
  state.counters["match_op_ns_per_row"] = per_row(measured[0].seconds * 1e9);
  state.counters["function_ns_per_row"] = per_row(measured[1].seconds * 1e9);
  state.counters["plain_ns_per_row"] = per_row(measured[2].seconds * 1e9);
  state.counters["match_op_ratio"] = measured[0].seconds / measured[2].seconds;
  state.counters["function_ratio"] = measured[1].seconds / measured[2].seconds;
  state.counters["match_op_allocs_per_row"] = per_row(static_cast<double>(measured[0].allocations));
  state.counters["function_allocs_per_row"] = per_row(static_cast<double>(measured[1].allocations));
  state.counters["plain_allocs_per_row"] = per_row(static_cast<double>(measured[2].allocations));
  // All three select the same fifth of the rows; a count that differs means a form answers wrongly.
  state.counters["match_op_matches"] = static_cast<double>(measured[0].matches);
  state.counters["function_matches"] = static_cast<double>(measured[1].matches);
  state.counters["plain_matches"] = static_cast<double>(measured[2].matches);
}

BENCHMARK(BM_RegexInWhere)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
