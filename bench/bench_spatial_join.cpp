// The containment join of points in regions, planned as the fused spatial join (an R-tree over the regions'
// shapes, probed once per point) and, in the same run, clause by clause (every region against every point
// through contains()). Regions are small rectangles on a grid over the globe and points fall uniformly over it,
// so most points lie in one region and some in none. Each graph takes the road users take: built through the
// node batch road with its spatial declarations, saved as a portable file, then opened the way `vantrel query`
// opens it.
//
// Sizes: both plans at 100 regions x 2,000 points; at 10,000 regions x 100,000 points the fused join over every
// point and, in the same run, the nested loop over a fixed random sample of 50 points. The nested loop
// materialises every pair before the filter: at full size it would hold 10^9 pairs (past the 192 MiB ceiling on
// intermediate rows, and over an hour), so its full-size time is extrapolated from its cost per tested pair on
// the sample and reported as an extrapolation. The sample's pairs are checked against the fused join's.
//
// Regions and points carry validity bounds (one region in four and every other point valid only from 2030 on),
// so the same join also runs as of an instant, where the fused plan is kept and builds its R-tree from the
// admitted regions and probes with the admitted points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

constexpr const char* kJoin = "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN count(*) AS n";
constexpr const char* kJoinAsOf =
    "FOR VALID_TIME AS OF date('2020-06-01') MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN count(*) AS n";
// The same join over the points named in $sample. The sample is taken before the regions are joined, so the
// nested loop holds the sample's pairs only (one MATCH of both labels would pair every point first).
constexpr const char* kSampleJoin =
    "MATCH (c:City) WHERE c.id IN $sample MATCH (r:Region) WHERE contains(r, c) RETURN count(*) AS n";
// Each point with one row per region holding it, from the fused join.
constexpr const char* kPointsInRegions = "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN c.id AS id";

constexpr std::size_t kFullRegions = 10'000;
constexpr std::size_t kFullPoints = 100'000;
constexpr std::size_t kSampledPoints = 50;

void add_nodes(DirGraph& graph, const char* type, std::vector<std::string> columns,
               std::vector<std::vector<Value>> rows) {
  auto frame = tessel::datatypes::DataFrame::from_rows(std::move(columns), std::move(rows));
  if (!frame) {
    std::fprintf(stderr, "frame: %s\n", frame.error().c_str());
    std::exit(1);
  }
  auto added = tessel::graph::mutation::add_nodes_batch(graph, std::move(*frame), type, "id", "id", std::nullopt);
  if (!added) {
    std::fprintf(stderr, "add_nodes_batch: %s\n", added.error().c_str());
    std::exit(1);
  }
}

Value date_value(std::int32_t year) { return Value::date(*tessel::datatypes::date_from_ymd(year, 1, 1)); }

// The from-bound of the validity: 2030-01-01 for the nodes hidden at the benchmark's instant, 2000-01-01 else.
Value valid_from(bool hidden) { return date_value(hidden ? 2030 : 2000); }

// `regions` rectangles on a square grid covering longitudes -180..180 and latitudes -80..80, each a little
// smaller than its cell; `points` points uniform over the same box from a fixed seed.
engine::Graph region_graph(std::size_t regions, std::size_t points, const char* stem) {
  const auto start = std::chrono::steady_clock::now();
  engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(regions))));
  const double cell_x = 360.0 / static_cast<double>(side), cell_y = 160.0 / static_cast<double>(side);
  std::vector<std::vector<Value>> region_rows;
  region_rows.reserve(regions);
  for (std::size_t i = 0; i < regions; ++i) {
    const double x0 = -180.0 + cell_x * static_cast<double>(i % side);
    const double y0 = -80.0 + cell_y * static_cast<double>(i / side);
    const double x1 = x0 + cell_x * 0.9, y1 = y0 + cell_y * 0.9;
    char wkt[256];
    std::snprintf(wkt, sizeof wkt, "POLYGON((%.6f %.6f,%.6f %.6f,%.6f %.6f,%.6f %.6f,%.6f %.6f))", x0, y0, x1, y0, x1,
                  y1, x0, y1, x0, y0);
    region_rows.push_back({Value::string("r" + std::to_string(i)), Value::string(wkt), valid_from(i % 4 == 3), date_value(2100)});
  }
  std::mt19937_64 rng(51);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng() >> 11) / static_cast<double>(std::uint64_t{1} << 53));
  };
  std::vector<std::vector<Value>> city_rows;
  city_rows.reserve(points);
  for (std::size_t i = 0; i < points; ++i) {
    const double lat = uniform(-80.0, 80.0), lon = uniform(-180.0, 180.0);
    city_rows.push_back(
        {Value::string("c" + std::to_string(i)), Value::float64(lat), Value::float64(lon), valid_from(i % 2 == 1), date_value(2100)});
  }
  add_nodes(*graph, "Region", {"id", "wkt", "vf", "vt"}, std::move(region_rows));
  add_nodes(*graph, "City", {"id", "lat", "lon", "vf", "vt"}, std::move(city_rows));
  using tessel::graph::features::temporal::TemporalConfig;
  using tessel::graph::features::temporal::ValidityConvention;
  for (const char* type : {"Region", "City"})
    tessel::graph::dir_graph::insert_valid_time_declaration(
        *graph, {tessel::graph::features::temporal::DeclarationKind::Node, type, std::nullopt},
        TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}, std::nullopt);
  tessel::graph::dir_graph::SpatialConfig shaped;
  shaped.geometry = "wkt";
  tessel::graph::dir_graph::merge_spatial_config(*graph, "Region", shaped);
  tessel::graph::dir_graph::SpatialConfig located;
  located.location = std::pair<std::string, std::string>{"lat", "lon"};
  tessel::graph::dir_graph::merge_spatial_config(*graph, "City", located);
  engine::Graph opened = vantrel::bench::save_and_open(std::move(graph), stem);
  std::fprintf(stderr, "%zu regions x %zu points built, saved and opened in %.1f s\n", regions, points,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return opened;
}

const engine::Graph& full_graph() {
  static const engine::Graph g = region_graph(kFullRegions, kFullPoints, "bench_spatial_join_full");
  return g;
}

const engine::Graph& small_graph() {
  static const engine::Graph g = region_graph(100, 2'000, "bench_spatial_join_small");
  return g;
}

engine::Engine& bench_engine() {
  static engine::Engine eng;
  return eng;
}

struct Timed {
  double micros = 0;
  std::int64_t pairs = -1;
};

std::optional<std::string> run_once(const DirGraph& graph, bool fusions_off, Timed& into, const char* text = kJoin,
                                    const tessel::param::QueryParams& params = {}, bool geometry_cache_off = false) {
  engine::QueryOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  options.node_geometry_cache_off = geometry_cache_off;
  const auto start = std::chrono::steady_clock::now();
  const auto result = bench_engine().query(graph, text, options);
  into.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  if (result->rows.size() == 1 && result->rows[0].size() == 1 && result->rows[0][0].is(tessel::datatypes::ValueKind::Int64))
    into.pairs = result->rows[0][0].as_int64();
  return std::nullopt;
}

using vantrel::bench::median;

// How a statement runs: its plan's fusions and the statement's node-geometry cache, each on or off.
struct Mode {
  bool fusions_off = false;
  bool geometry_cache_off = false;
};

// The timings of two modes run in turn, iteration by iteration, so that the noise of a shared machine falls on
// both alike, the one that runs first alternating (a statement run right after another runs faster); both must
// find the same number of pairs.
struct Paired {
  std::vector<double> first, second;
  std::int64_t pairs = 0;
};

std::optional<std::string> run_pair(const DirGraph& graph, const char* text, Mode first, Mode second, Paired& into) {
  Timed a, b;
  const auto run = [&](const Mode& mode, Timed& into) {
    return run_once(graph, mode.fusions_off, into, text, {}, mode.geometry_cache_off);
  };
  const bool first_leads = into.first.size() % 2 == 0;
  if (auto failed = first_leads ? run(first, a) : run(second, b)) return failed;
  if (auto failed = first_leads ? run(second, b) : run(first, a)) return failed;
  if (a.pairs != b.pairs) return std::string("the two modes found different numbers of pairs");
  into.first.push_back(a.micros);
  into.second.push_back(b.micros);
  into.pairs = a.pairs;
  return std::nullopt;
}

// The pairs found, the p50 of each mode in milliseconds, and the second mode's p50 over the first's.
void report_pair(benchmark::State& state, const Paired& runs, const char* first, const char* second,
                 const char* ratio) {
  state.counters["pairs"] = static_cast<double>(runs.pairs);
  state.counters[first] = median(runs.first) / 1000.0;
  state.counters[second] = median(runs.second) / 1000.0;
  state.counters[ratio] = median(runs.second) / median(runs.first);
}

// Both plans, interleaved iteration by iteration so that the noise of a shared machine falls on both alike;
// the statement as it stands or as of the instant.
void BM_FusedAgainstNestedLoop(benchmark::State& state, const char* text) {
  const DirGraph& graph = *small_graph();
  vantrel::bench::print_explain(bench_engine(), graph, text, {});
  vantrel::bench::print_explain(bench_engine(), graph, text, {}, true);
  Paired runs;
  for (auto _ : state) {
    if (auto failed = run_pair(graph, text, Mode{}, Mode{true, false}, runs)) return state.SkipWithError(failed->c_str());
  }
  report_pair(state, runs, "fused_p50_ms", "nested_p50_ms", "nested_over_fused");
}
BENCHMARK_CAPTURE(BM_FusedAgainstNestedLoop, all, kJoin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FusedAgainstNestedLoop, as_of, kJoinAsOf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The fused join at full size, as it stands or as of the instant.
void BM_FusedFullSize(benchmark::State& state, const char* text) {
  const DirGraph& graph = *full_graph();
  vantrel::bench::print_explain(bench_engine(), graph, text, {});
  std::vector<double> fused;
  std::int64_t pairs = 0;
  for (auto _ : state) {
    Timed with;
    if (auto failed = run_once(graph, false, with, text)) return state.SkipWithError(failed->c_str());
    fused.push_back(with.micros);
    pairs = with.pairs;
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["fused_p50_ms"] = median(fused) / 1000.0;
  // Pairs the nested loop would test at this size without the instant.
  if (text == kJoin) state.counters["nested_pairs"] = static_cast<double>(kFullRegions) * static_cast<double>(kFullPoints);
}
BENCHMARK_CAPTURE(BM_FusedFullSize, all, kJoin)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FusedFullSize, as_of, kJoinAsOf)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each plan with the statement's node-geometry cache and without it (every use of a node reads its properties
// back from the graph; the parsed shapes stay shared through the cache of WKT texts in both modes), interleaved
// iteration by iteration, at 100 regions x 2,000 points. The nested loop resolves each region once per city
// and gains; the fused join resolves every node once and passes the cache by, so its two modes run the same
// code (the row shows the noise of the comparison).
void BM_NodeGeometryCache(benchmark::State& state, bool fusions_off) {
  const DirGraph& graph = *small_graph();
  Paired runs;
  for (auto _ : state) {
    if (auto failed = run_pair(graph, kJoin, Mode{fusions_off, false}, Mode{fusions_off, true}, runs))
      return state.SkipWithError(failed->c_str());
  }
  report_pair(state, runs, "cache_p50_ms", "no_cache_p50_ms", "no_cache_over_cache");
}
BENCHMARK_CAPTURE(BM_NodeGeometryCache, fused, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_NodeGeometryCache, nested, true)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fixed random sample of the points' ids, distinct, from its own seed.
std::vector<std::string> sampled_point_ids() {
  std::mt19937_64 rng(5151);
  std::vector<std::size_t> picked;
  while (picked.size() < kSampledPoints) {
    const std::size_t i = static_cast<std::size_t>(rng() % kFullPoints);
    if (std::find(picked.begin(), picked.end(), i) == picked.end()) picked.push_back(i);
  }
  std::vector<std::string> ids;
  for (const std::size_t i : picked) ids.push_back("c" + std::to_string(i));
  return ids;
}

// The pairs of the sampled points as the fused join over every point gives them.
std::optional<std::int64_t> fused_pairs_of(const DirGraph& graph, const std::vector<std::string>& ids) {
  const tessel::param::QueryParams params;
  engine::QueryOptions options;
  options.params = &params;
  const auto result = bench_engine().query(graph, kPointsInRegions, options);
  if (!result) return std::nullopt;
  std::int64_t pairs = 0;
  for (const auto& row : result->rows)
    if (row.size() == 1 && row[0].is(tessel::datatypes::ValueKind::String) &&
        std::find(ids.begin(), ids.end(), row[0].as_string()) != ids.end())
      ++pairs;
  return pairs;
}

// The fused join over every point against the nested loop over the sample, interleaved iteration by iteration.
// The nested loop's full-size figure is its time per tested pair times the 10^9 pairs of the full join: an
// extrapolation, not a measurement.
void BM_FullSizeAgainstSampledNestedLoop(benchmark::State& state) {
  const DirGraph& graph = *full_graph();
  const std::vector<std::string> ids = sampled_point_ids();
  std::vector<Value> id_values;
  for (const std::string& id : ids) id_values.push_back(Value::string(id));
  const tessel::param::QueryParams sample{{"sample", Value::list(std::move(id_values))}};
  vantrel::bench::print_explain(bench_engine(), graph, kJoin, {});
  vantrel::bench::print_explain(bench_engine(), graph, kSampleJoin, sample, true);
  const auto expected = fused_pairs_of(graph, ids);
  if (!expected) return state.SkipWithError("the fused join over every point failed");
  std::vector<double> fused, nested;
  std::int64_t pairs = 0, sample_pairs = 0;
  for (auto _ : state) {
    Timed full, sampled;
    if (auto failed = run_once(graph, false, full)) return state.SkipWithError(failed->c_str());
    if (auto failed = run_once(graph, true, sampled, kSampleJoin, sample)) return state.SkipWithError(failed->c_str());
    if (sampled.pairs != *expected)
      return state.SkipWithError("the nested loop over the sample and the fused join disagree");
    fused.push_back(full.micros);
    nested.push_back(sampled.micros);
    pairs = full.pairs;
    sample_pairs = sampled.pairs;
  }
  const double tested = static_cast<double>(kFullRegions) * static_cast<double>(kSampledPoints);
  const double full_pairs = static_cast<double>(kFullRegions) * static_cast<double>(kFullPoints);
  const double per_pair_ns = median(nested) * 1000.0 / tested;
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["fused_full_p50_ms"] = median(fused) / 1000.0;
  state.counters["sampled_points"] = static_cast<double>(kSampledPoints);
  state.counters["sample_pairs_found"] = static_cast<double>(sample_pairs);
  state.counters["nested_sample_p50_ms"] = median(nested) / 1000.0;
  state.counters["nested_ns_per_tested_pair"] = per_pair_ns;
  state.counters["nested_full_extrapolated_s"] = per_pair_ns * full_pairs / 1e9;
  state.counters["extrapolated_nested_over_fused"] = per_pair_ns * full_pairs / 1000.0 / median(fused);
  std::fprintf(stderr,
               "nested loop, %zu sampled points x %zu regions: %.1f ms, %.1f ns per tested pair; extrapolated to "
               "all %zu points (not measured): %.0f s\n",
               kSampledPoints, kFullRegions, median(nested) / 1000.0, per_pair_ns, kFullPoints,
               per_pair_ns * full_pairs / 1e9);
}
BENCHMARK(BM_FullSizeAgainstSampledNestedLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
