// Whole-type counts and anchored lookups under FOR VALID_TIME AS OF on 1,000,000 Function nodes whose validity
// intervals overlap, start or end open, or are empty, with the declaration's endpoint index against without it
// (TESSEL_TEMPORAL_INDEX_MAX_BYTES=0, which declines every index, so each count reads every node's bounds).
// The graph takes the road users take: loaded through the node batch road, declared, saved as a portable file
// and opened again; every statement runs through the engine's query entry. Reported per statement: the p50 of
// each mode in microseconds for the run right after the build, the p50 of further runs with the caches
// filled (warm), the first run with the index (which builds it), and the ratio without / with.
// VANTREL_BENCH_SCALE (default 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "support/named_nodes.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::features::temporal::TemporalConfig;
using tessel::graph::features::temporal::ValidityConvention;
using vantrel::bench::median;
namespace engine = tessel::graph::engine;

constexpr const char* kCapVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";

// A day between 2015 and 2025, the same for the same draw on every run.
Value day_between(std::mt19937_64& draw) {
  const auto first = tessel::datatypes::date_from_ymd(2015, 1, 1)->days;
  return Value::date(tessel::datatypes::Date{first + static_cast<std::int32_t>(draw() % 3650)});
}

DataFrame interval_frame(std::size_t from, std::size_t to, std::mt19937_64& draw) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    Value start = draw() % 10 == 0 ? Value::null() : day_between(draw);
    Value end = draw() % 5 == 0 ? Value::null() : day_between(draw);
    rows.push_back({Value::string("f" + std::to_string(i)), Value::string("fn" + std::to_string(i)), std::move(start),
                    std::move(end)});
  }
  auto frame = DataFrame::from_rows({"id", "name", "valid_from", "valid_to"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

engine::Graph declared_interval_graph() {
  const std::size_t count = vantrel::bench::scaled_node_count();
  engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  const auto start = std::chrono::steady_clock::now();
  std::mt19937_64 draw(93);
  vantrel::bench::load_function_frames(*graph, count,
                                       [&draw](std::size_t from, std::size_t to) { return interval_frame(from, to, draw); });
  tessel::graph::dir_graph::insert_valid_time_declaration(
      *graph, {tessel::graph::features::temporal::DeclarationKind::Node, "Function", std::nullopt},
      TemporalConfig{"valid_from", "valid_to", ValidityConvention::Closed, std::nullopt, std::nullopt}, std::nullopt);
  engine::Graph opened = vantrel::bench::save_and_open(std::move(graph), "bench_valid_time_index");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "graph of %zu functions with intervals built, saved and opened in %.1f s\n", count, seconds);
  return opened;
}

// The opened graph and the one engine every statement runs through, as one command-line process holds them.
struct Fixture {
  engine::Graph graph = declared_interval_graph();
  engine::Engine engine;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// Runs the statement once; its time in microseconds and its first cell, or the failure.
struct Run {
  double micros = 0;
  std::string first_cell;
};

std::optional<std::string> run_once(const std::string& text, const tessel::param::QueryParams& params, Run& into) {
  engine::QueryOptions options;
  options.params = &params;
  const auto start = std::chrono::steady_clock::now();
  const auto result = fixture().engine.query(*fixture().graph, text, options);
  into.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  into.first_cell = result->rows.empty() ? "" : tessel::datatypes::value_debug(result->rows.front().front());
  return std::nullopt;
}

// Switches the index on (the default cap) or off, emptying what the other mode left in the graph's caches.
void set_index(bool on) {
  if (on) {
    ::unsetenv(kCapVariable);
  } else {
    ::setenv(kCapVariable, "0", 1);
  }
  temporal_caches(*fixture().graph).clear();
}

tessel::param::QueryParams params_for(std::size_t iteration) {
  const std::size_t count = vantrel::bench::scaled_node_count();
  const std::size_t drawn = (iteration * 7919) % count;
  return {{"id", Value::string("f" + std::to_string(drawn))}, {"name", Value::string("fn" + std::to_string(drawn))}};
}

// Runs a statement a few more times once its mode's caches are filled: the p50 of those runs goes to
// `warm`. The run right after a build reads with the processor's caches cold from the build's scan, so the
// two differ by far more than the engine's own work for short statements.
constexpr int kWarmRuns = 5;

std::optional<std::string> run_warm(const std::string& text, const tessel::param::QueryParams& params,
                                    std::vector<double>& warm) {
  Run run;
  std::vector<double> times;
  for (int i = 0; i < kWarmRuns; ++i) {
    if (auto failed = run_once(text, params, run)) return failed;
    times.push_back(run.micros);
  }
  warm.push_back(median(times));
  return std::nullopt;
}

void run_both_modes(benchmark::State& state, const std::string& text) {
  vantrel::bench::print_explain(fixture().engine, *fixture().graph, text, params_for(0));
  std::vector<double> with_index;
  std::vector<double> without_index;
  std::vector<double> warm_with_index;
  std::vector<double> warm_without_index;
  double first_with_index = 0;
  std::size_t iteration = 0;
  for (auto _ : state) {
    Run without;
    Run with;
    set_index(false);
    // The declined build is cached like a built index, so the run after it pays only for the guards.
    if (auto failed = run_once(text, params_for(iteration), without)) return state.SkipWithError(failed->c_str());
    if (auto failed = run_once(text, params_for(iteration), without)) return state.SkipWithError(failed->c_str());
    if (auto failed = run_warm(text, params_for(iteration), warm_without_index)) return state.SkipWithError(failed->c_str());
    set_index(true);
    if (auto failed = run_once(text, params_for(iteration), with)) return state.SkipWithError(failed->c_str());
    if (iteration == 0) first_with_index = with.micros;
    const std::string built_cell = with.first_cell;
    if (auto failed = run_once(text, params_for(iteration), with)) return state.SkipWithError(failed->c_str());
    if (with.first_cell != without.first_cell || built_cell != with.first_cell)
      return state.SkipWithError("the runs with and without the endpoint index gave different rows");
    if (auto failed = run_warm(text, params_for(iteration), warm_with_index)) return state.SkipWithError(failed->c_str());
    with_index.push_back(with.micros);
    without_index.push_back(without.micros);
    ++iteration;
  }
  ::unsetenv(kCapVariable);
  state.counters["index_p50_us"] = median(with_index);
  state.counters["no_index_p50_us"] = median(without_index);
  state.counters["index_warm_p50_us"] = median(warm_with_index);
  state.counters["no_index_warm_p50_us"] = median(warm_without_index);
  state.counters["index_first_us"] = first_with_index;
  state.counters["no_index_over_index"] = median(without_index) / median(with_index);
}

struct Statement {
  const char* name;
  std::string text;
  int iterations;
};

const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      {"TypeCountOnADay", "FOR VALID_TIME AS OF date('2020-06-01') MATCH (f:Function) RETURN count(f) AS n", 5},
      {"TypeCountBeforeEveryStart", "FOR VALID_TIME AS OF date('2010-01-01') MATCH (f:Function) RETURN count(*) AS n",
       5},
      {"CountAllNodes", "FOR VALID_TIME AS OF datetime('2022-03-04T05:06:07') MATCH (n) RETURN count(n) AS n", 5},
      {"AnchoredLookup", "FOR VALID_TIME AS OF date('2020-06-01') MATCH (f:Function {id: $id}) RETURN f.name AS n",
       50},
      // A lookup that finds nothing: what reaching a declared type costs before any row is read.
      {"AnchoredMiss", "FOR VALID_TIME AS OF date('2020-06-01') MATCH (f:Function {id: 'none'}) RETURN f", 50},
      // The same lookup reading every version: what the valid-time road adds to the lookups above.
      {"AnchoredLookupAllVersions", "FOR VALID_TIME ALL MATCH (f:Function {id: $id}) RETURN f.name AS n", 50},
      // Anchored on a property that is not the id: every function is visited, through the mask or the guards.
      {"AnchoredLookupByName",
       "FOR VALID_TIME AS OF date('2020-06-01') MATCH (f:Function {name: $name}) RETURN f.id AS n", 5},
      // A count the index cannot answer alone: the condition is tested on each function the filter admits.
      {"FilteredTypeCount",
       "FOR VALID_TIME AS OF date('2020-06-01') MATCH (f:Function) WHERE f.name ENDS WITH '7' RETURN count(f) AS n",
       5},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  return vantrel::bench::run_statement_benchmarks(
      argc, argv, statements(), [](benchmark::State& state, const Statement& s) { run_both_modes(state, s.text); });
}
