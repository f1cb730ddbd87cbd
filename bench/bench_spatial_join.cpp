// The containment join of points in regions, planned as the fused spatial join (an R-tree over the regions'
// shapes, probed once per point) and, in the same run, clause by clause (every region against every point
// through contains()). Regions are small rectangles on a grid over the globe and points fall uniformly over it,
// so most points lie in one region and some in none. Each graph takes the road users take: built through the
// node batch road with its spatial declarations, saved as a portable file, then opened the way `vantrel query`
// opens it.
//
// Sizes: the fused join at 10,000 regions x 100,000 points; both plans at 100 regions x 2,000 points. The nested
// loop materialises every pair before the filter: at 200 x 5,000 it already passes the 192 MiB ceiling on
// intermediate rows, and at full size it would hold 10^9 pairs, so the ratio is read at the smaller size.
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
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

constexpr const char* kJoin = "MATCH (r:Region), (c:City) WHERE contains(r, c) RETURN count(*) AS n";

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
    region_rows.push_back({Value::string("r" + std::to_string(i)), Value::string(wkt)});
  }
  std::mt19937_64 rng(51);
  const auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng() >> 11) / static_cast<double>(std::uint64_t{1} << 53));
  };
  std::vector<std::vector<Value>> city_rows;
  city_rows.reserve(points);
  for (std::size_t i = 0; i < points; ++i) {
    const double lat = uniform(-80.0, 80.0), lon = uniform(-180.0, 180.0);
    city_rows.push_back({Value::string("c" + std::to_string(i)), Value::float64(lat), Value::float64(lon)});
  }
  add_nodes(*graph, "Region", {"id", "wkt"}, std::move(region_rows));
  add_nodes(*graph, "City", {"id", "lat", "lon"}, std::move(city_rows));
  tessel::graph::dir_graph::SpatialConfig shaped;
  shaped.geometry = "wkt";
  graph->merge_spatial_config("Region", shaped);
  tessel::graph::dir_graph::SpatialConfig located;
  located.location = std::pair<std::string, std::string>{"lat", "lon"};
  graph->merge_spatial_config("City", located);
  engine::Graph opened = vantrel::bench::save_and_open(std::move(graph), stem);
  std::fprintf(stderr, "%zu regions x %zu points built, saved and opened in %.1f s\n", regions, points,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return opened;
}

const engine::Graph& full_graph() {
  static const engine::Graph g = region_graph(10'000, 100'000, "bench_spatial_join_full");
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

std::optional<std::string> run_once(const DirGraph& graph, bool fusions_off, Timed& into) {
  const tessel::param::QueryParams params;
  engine::QueryOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  const auto start = std::chrono::steady_clock::now();
  const auto result = bench_engine().query(graph, kJoin, options);
  into.micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return result.error().message();
  if (result->rows.size() == 1 && result->rows[0].size() == 1 && result->rows[0][0].is(tessel::datatypes::ValueKind::Int64))
    into.pairs = result->rows[0][0].as_int64();
  return std::nullopt;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both plans, interleaved iteration by iteration so that the noise of a shared machine falls on both alike.
void BM_FusedAgainstNestedLoop(benchmark::State& state) {
  const DirGraph& graph = *small_graph();
  vantrel::bench::print_explain(bench_engine(), graph, kJoin, {});
  std::vector<double> fused, plain;
  std::int64_t pairs = 0;
  for (auto _ : state) {
    Timed with, without;
    if (auto failed = run_once(graph, false, with)) return state.SkipWithError(failed->c_str());
    if (auto failed = run_once(graph, true, without)) return state.SkipWithError(failed->c_str());
    if (with.pairs != without.pairs) return state.SkipWithError("the fused and the nested-loop plans disagree");
    fused.push_back(with.micros);
    plain.push_back(without.micros);
    pairs = with.pairs;
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["fused_p50_ms"] = median(fused) / 1000.0;
  state.counters["nested_p50_ms"] = median(plain) / 1000.0;
  state.counters["nested_over_fused"] = median(plain) / median(fused);
}
BENCHMARK(BM_FusedAgainstNestedLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The fused join at full size.
void BM_FusedFullSize(benchmark::State& state) {
  const DirGraph& graph = *full_graph();
  vantrel::bench::print_explain(bench_engine(), graph, kJoin, {});
  std::vector<double> fused;
  std::int64_t pairs = 0;
  for (auto _ : state) {
    Timed with;
    if (auto failed = run_once(graph, false, with)) return state.SkipWithError(failed->c_str());
    fused.push_back(with.micros);
    pairs = with.pairs;
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["fused_p50_ms"] = median(fused) / 1000.0;
  // Pairs the nested loop would test at this size.
  state.counters["nested_pairs"] = 10'000.0 * 100'000.0;
}
BENCHMARK(BM_FusedFullSize)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
