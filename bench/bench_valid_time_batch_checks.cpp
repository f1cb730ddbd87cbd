// Loading 1,000,000 Function nodes with validity bounds in batches of 10,000 through the node batch road onto a
// type that declares valid time (every row's interval checked, text bounds coerced to dates) against the same
// rows onto a graph that declares nothing (no check, the road a declared type took before its checks), batch by
// batch in alternating order in one run. Bounds are dates, or ISO date texts in the second benchmark; one in
// ten is open. Reported: the milliseconds of each side over the whole load and declared_over_plain.
// VANTREL_BENCH_SCALE (default 1.0) scales the row count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/code_graph_generator.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::features::temporal::DeclarationKind;
using tessel::graph::features::temporal::TemporalConfig;
using tessel::graph::features::temporal::ValidityConvention;

constexpr std::size_t kBatchRows = 10'000;

Value bound(std::mt19937_64& draw, std::int32_t offset, bool as_text) {
  if (draw() % 10 == 0) return Value::null();
  const auto first = tessel::datatypes::date_from_ymd(2015, 1, 1)->days;
  const tessel::datatypes::Date day{first + offset + static_cast<std::int32_t>(draw() % 1000)};
  return as_text ? Value::string(tessel::datatypes::value_to_text(Value::date(day))) : Value::date(day);
}

// Batch b: ids f<b*10,000>.. with a name and a from bound before its to bound.
DataFrame batch_frame(std::size_t batch, bool as_text) {
  std::mt19937_64 draw(batch);
  std::vector<std::vector<Value>> rows;
  rows.reserve(kBatchRows);
  for (std::size_t r = 0; r < kBatchRows; ++r) {
    const std::size_t i = batch * kBatchRows + r;
    rows.push_back({Value::string("f" + std::to_string(i)), Value::string("fn" + std::to_string(i)),
                    bound(draw, 0, as_text), bound(draw, 1000, as_text)});
  }
  auto frame = DataFrame::from_rows({"id", "name", "valid_from", "valid_to"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

void load_both(benchmark::State& state, bool as_text) {
  const std::size_t batches =
      std::max<std::size_t>(1, static_cast<std::size_t>(100 * vantrel::bench::bench_scale()));
  std::vector<DataFrame> frames;
  for (std::size_t b = 0; b < batches; ++b) frames.push_back(batch_frame(b, as_text));
  double declared_ms = 0;
  double plain_ms = 0;
  for (auto _ : state) {
    DirGraph declared = DirGraph::new_empty();
    tessel::graph::dir_graph::insert_valid_time_declaration(
        declared, {DeclarationKind::Node, "Function", std::nullopt},
        TemporalConfig{"valid_from", "valid_to", ValidityConvention::Closed, std::nullopt, std::nullopt}, std::nullopt);
    DirGraph plain = DirGraph::new_empty();
    for (std::size_t b = 0; b < batches; ++b) {
      const auto load = [&](DirGraph& graph, double& total) {
        const auto start = std::chrono::steady_clock::now();
        auto report = tessel::graph::mutation::add_nodes_batch(graph, frames[b], "Function", "id", "name", std::nullopt);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return report.has_value();
      };
      // Alternate which side goes first, so that neither always meets the warmer caches.
      const bool ok = b % 2 == 0 ? load(declared, declared_ms) && load(plain, plain_ms)
                                 : load(plain, plain_ms) && load(declared, declared_ms);
      if (!ok) return state.SkipWithError("a batch was refused");
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["declared_ms"] = declared_ms / runs;
  state.counters["plain_ms"] = plain_ms / runs;
  state.counters["declared_over_plain"] = declared_ms / plain_ms;
}

void BM_DateBounds(benchmark::State& state) { load_both(state, false); }
void BM_TextBounds(benchmark::State& state) { load_both(state, true); }

BENCHMARK(BM_DateBounds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextBounds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
