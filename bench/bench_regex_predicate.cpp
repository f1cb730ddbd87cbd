// Regular expressions in a WHERE over 1,000,000 Function nodes: `n.name =~ 'parse_.*'` and
// `text_match_regex(n.name, '^parse_')` set against `n.name STARTS WITH 'parse_'`, which selects the same rows
// without a pattern, in the same run and interleaved iteration by iteration, so that the noise of a shared machine
// falls on all three alike. Each row looks its pattern up in the compiled-pattern cache, so the figures show what a
// lookup costs against a plain string test. The graph takes the road users take: nodes loaded through the node
// batch road, saved as a portable file, then opened the way `vantrel query` opens it, and every statement runs
// through the engine's query entry, serially (argument 0) or with the parallel permission (argument 1). Reported
// per row: nanoseconds and heap allocations of each form, and the ratios of the pattern forms' times to the plain
// form's. VANTREL_BENCH_SCALE (default 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/allocation_counter.hpp"
#include "support/saved_graph.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

std::size_t node_count() {
  const char* text = std::getenv("VANTREL_BENCH_SCALE");
  const double scale = text != nullptr ? std::max(0.001, std::atof(text)) : 1.0;
  return std::max<std::size_t>(1, static_cast<std::size_t>(1'000'000 * scale));
}

// One name in five starts "parse_"; the others differ from it in their first few bytes or only later.
std::string function_name(std::size_t i) {
  switch (i % 5) {
    case 0: return "parse_" + std::to_string(i);
    case 1: return "Parse_" + std::to_string(i);
    case 2: return "parser" + std::to_string(i);
    default: return "fn_" + std::to_string(i);
  }
}

DataFrame node_frame(std::size_t from, std::size_t to) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i)
    rows.push_back({Value::string("f" + std::to_string(i)), Value::string(function_name(i))});
  auto frame = DataFrame::from_rows({"id", "name"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

// Built, saved and opened again once per run; the file is removed once it has been read.
const engine::Graph& saved_graph() {
  static const engine::Graph opened = [] {
    engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    const std::size_t count = node_count();
    constexpr std::size_t kBatch = 100'000;
    for (std::size_t from = 0; from < count; from += kBatch) {
      auto report = tessel::graph::mutation::add_nodes_batch(*graph, node_frame(from, std::min(count, from + kBatch)),
                                                             "Function", "id", "name", std::nullopt);
      if (!report) {
        std::fprintf(stderr, "%s\n", report.error().c_str());
        std::abort();
      }
    }
    return vantrel::bench::save_and_open(std::move(graph), "bench_regex_predicate");
  }();
  return opened;
}

struct Measured {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::int64_t matches = 0;
};

// One run of `text`, whose single cell is the count of matching rows.
std::optional<std::string> run_once(engine::Engine& eng, const std::string& text, bool parallel, Measured& into) {
  engine::QueryOptions options;
  options.parallel = parallel;
  const vantrel::bench::AllocationCounter allocations;
  const auto start = std::chrono::steady_clock::now();
  const auto result = eng.query(*saved_graph(), text, options);
  into.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  into.allocations += allocations.allocations();
  if (!result) return result.error().message();
  if (result->rows.size() != 1 || !result->rows[0][0].is(tessel::datatypes::ValueKind::Int64)) return "no count";
  into.matches = result->rows[0][0].as_int64();
  return std::nullopt;
}

void BM_RegexInWhere(benchmark::State& state) {
  static const std::array<std::string, 3> kForms = {
      "MATCH (n:Function) WHERE n.name =~ 'parse_.*' RETURN count(n)",
      "MATCH (n:Function) WHERE text_match_regex(n.name, '^parse_') RETURN count(n)",
      "MATCH (n:Function) WHERE n.name STARTS WITH 'parse_' RETURN count(n)",
  };
  const bool parallel = state.range(0) != 0;
  engine::Engine eng;
  const double rows = static_cast<double>(node_count());
  saved_graph();
  std::array<Measured, 3> measured;
  // Warm the caches and the pages of the opened graph for every form before measuring.
  Measured warm;
  for (const std::string& text : kForms) {
    if (auto failed = run_once(eng, text, parallel, warm)) {
      state.SkipWithError(failed->c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (std::size_t k = 0; k < kForms.size(); ++k) {
      if (auto failed = run_once(eng, kForms[k], parallel, measured[k])) {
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
