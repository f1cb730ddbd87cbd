// A scalar function call in a WHERE over 1,000,000 Function nodes: `toLower(n.name) STARTS WITH 'parse'` set
// against the same predicate without the call, `n.name STARTS WITH 'parse'`, in the same run and interleaved
// iteration by iteration, so that the noise of a shared machine falls on both alike. The graph takes the road
// users take: nodes loaded through the node batch road, saved as a portable file, then opened the way
// `vantrel query` opens it, and every statement runs through the engine's query entry. Reported per row:
// nanoseconds and heap allocations of each form, and the ratio of the two times. VANTREL_BENCH_SCALE (default
// 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Names of mixed case, one in ten starting "Parse" and one in ten "parse", so that lowering changes the answer.
std::string function_name(std::size_t i) {
  switch (i % 10) {
    case 0: return "Parse_" + std::to_string(i);
    case 1: return "parse_" + std::to_string(i);
    case 2: return "load_Parse_" + std::to_string(i);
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
    return vantrel::bench::save_and_open(std::move(graph), "bench_function_predicate");
  }();
  return opened;
}

struct Measured {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::int64_t matches = 0;
};

// One run of `text`, whose single cell is the count of matching rows.
std::optional<std::string> run_once(engine::Engine& eng, const std::string& text, Measured& into) {
  const vantrel::bench::AllocationCounter allocations;
  const auto start = std::chrono::steady_clock::now();
  const auto result = eng.query(*saved_graph(), text, engine::QueryOptions{});
  into.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  into.allocations += allocations.allocations();
  if (!result) return result.error().message();
  if (result->rows.size() != 1 || !result->rows[0][0].is(tessel::datatypes::ValueKind::Int64)) return "no count";
  into.matches = result->rows[0][0].as_int64();
  return std::nullopt;
}

void BM_FunctionInWhere(benchmark::State& state) {
  static const std::string kWithCall =
      "MATCH (n:Function) WHERE toLower(n.name) STARTS WITH 'parse' RETURN count(n)";
  static const std::string kWithoutCall = "MATCH (n:Function) WHERE n.name STARTS WITH 'parse' RETURN count(n)";
  engine::Engine eng;
  const double rows = static_cast<double>(node_count());
  saved_graph();
  Measured with_call;
  Measured without_call;
  // Warm the plan cache and the pages of the opened graph for both forms before measuring.
  Measured warm;
  for (const std::string* text : {&kWithCall, &kWithoutCall}) {
    if (auto failed = run_once(eng, *text, warm)) {
      state.SkipWithError(failed->c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (auto [text, into] : {std::pair{&kWithCall, &with_call}, std::pair{&kWithoutCall, &without_call}}) {
      if (auto failed = run_once(eng, *text, *into)) {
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
