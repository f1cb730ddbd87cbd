// The valid slice a graph algorithm runs on under FOR VALID_TIME AS OF, and the id lookup over the versions of
// a record, on Fn nodes whose ids each name one to three versions with consecutive half-open intervals between
// 2000 and 2025, and CALLS relationships from each node to the next two. The graph takes the road users take:
// loaded through the node batch road, declared, saved as a portable file and opened again. Reported:
// - SliceBuild: the slice at one instant built anew (caches emptied) on the opened graph and on the graph as
//   loaded, in milliseconds, with whether the type's column store was gathered whole or copied node by node;
// - PagerankAsOf: CALL pagerank() under the instant through the engine's query entry, slice rebuilt each time;
// - IdLookupAsOf: MATCH (n:Fn {id: $id}) under the instant, the other versions from the type's duplicate-id
//   table (default cap) against a scan of the type (TESSEL_TEMPORAL_INDEX_MAX_BYTES=0), p50 in microseconds.
// VANTREL_BENCH_SCALE (default 1.0) scales the 200,000 nodes, for quick runs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/valid_slice_gather.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/pattern/valid_slice_build.hpp"
#include "graph/engine/graph_writes.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::features::temporal::DeclarationKind;
using tessel::graph::features::temporal::TemporalConfig;
using tessel::graph::features::temporal::ValidInstant;
using tessel::graph::features::temporal::ValidityConvention;
namespace engine = tessel::graph::engine;

constexpr std::size_t kFullNodes = 200'000;
constexpr const char* kCapVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";

std::size_t node_count() {
  return std::max<std::size_t>(3, static_cast<std::size_t>(static_cast<double>(kFullNodes) * vantrel::bench::bench_scale()));
}

std::uint64_t next_draw(std::uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state >> 33;
}

Value year_start(std::int32_t year) { return Value::date(*tessel::datatypes::date_from_ymd(year, 1, 1)); }

// Records of one to three versions: version k of a record is valid from its k-th boundary to the next, the
// last one open-ended; so at most one version of a record is valid at a time. Rows: record, name, vf, vt.
std::vector<std::vector<Value>> version_rows() {
  const std::size_t count = node_count();
  std::uint64_t state = 93;
  std::vector<std::vector<Value>> rows;
  rows.reserve(count);
  std::size_t record = 0;
  while (rows.size() < count) {
    const std::size_t versions = std::min<std::size_t>(1 + next_draw(state) % 3, count - rows.size());
    auto year = static_cast<std::int32_t>(2000 + next_draw(state) % 10);
    for (std::size_t v = 0; v < versions; ++v) {
      const auto next = static_cast<std::int32_t>(year + 1 + next_draw(state) % 8);
      rows.push_back({Value::string("r" + std::to_string(record)), Value::string("fn" + std::to_string(rows.size())),
                      year_start(year), v + 1 == versions ? Value::null() : year_start(next)});
      year = next;
    }
    ++record;
  }
  return rows;
}

void declare(DirGraph& graph) {
  tessel::graph::dir_graph::insert_valid_time_declaration(
      graph, {DeclarationKind::Node, "Fn", std::nullopt},
      TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}, std::nullopt);
}

// The slice graph: every version a node of its own name, loaded by the batch road, with CALLS from each node
// to the next two.
engine::Graph slice_graph() {
  const std::size_t count = node_count();
  auto frame = tessel::datatypes::DataFrame::from_rows({"record", "name", "vf", "vt"}, version_rows());
  if (!frame) std::abort();
  engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  auto added = tessel::graph::mutation::add_nodes_batch(*graph, std::move(*frame), "Fn", "name", "name", std::nullopt);
  if (!added) {
    std::fprintf(stderr, "load: %s\n", added.error().c_str());
    std::exit(1);
  }
  std::vector<std::vector<Value>> edges;
  edges.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t step = 1; step <= 2; ++step)
      edges.push_back({Value::string("fn" + std::to_string(i)), Value::string("fn" + std::to_string((i + step) % count))});
  auto edge_frame = tessel::datatypes::DataFrame::from_rows({"s", "t"}, std::move(edges));
  if (!edge_frame) std::abort();
  tessel::graph::mutation::ConnectionNames names;
  names.connection_type = "CALLS";
  names.source_type = "Fn";
  names.source_id_field = "s";
  names.target_type = "Fn";
  names.target_id_field = "t";
  tessel::graph::mutation::DuplicateRowTracker tracker;
  auto connected = tessel::graph::mutation::add_connections_batch(*graph, std::move(*edge_frame), names, std::nullopt,
                                                                   tessel::graph::mutation::FirstLoad::Decide, tracker);
  if (!connected) {
    std::fprintf(stderr, "connect: %s\n", connected.error().c_str());
    std::exit(1);
  }
  declare(*graph);
  return graph;
}

// The versions graph: the versions of a record share its id, written by CREATE statements as a user's would be.
engine::Graph versions_graph() {
  engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  engine::Engine writer;
  const auto rows = version_rows();
  constexpr std::size_t kChunk = 20'000;
  for (std::size_t from = 0; from < rows.size(); from += kChunk) {
    std::vector<Value> chunk;
    for (std::size_t i = from; i < std::min(rows.size(), from + kChunk); ++i)
      chunk.push_back(Value::map(tessel::datatypes::PropMap::from_entries(
          {{"id", rows[i][0]}, {"name", rows[i][1]}, {"vf", rows[i][2]}, {"vt", rows[i][3]}})));
    tessel::param::QueryParams params{{"rows", Value::list(std::move(chunk))}};
    engine::QueryOptions options;
    options.params = &params;
    auto made = engine::execute_write(writer, graph, "UNWIND $rows AS r CREATE (:Fn {id: r.id, name: r.name, vf: r.vf, vt: r.vt})", options);
    if (!made) {
      std::fprintf(stderr, "create: %s\n", made.error().message().c_str());
      std::exit(1);
    }
  }
  declare(*graph);
  return graph;
}

struct Fixture {
  engine::Graph loaded = slice_graph();
  engine::Graph opened = vantrel::bench::save_and_open(slice_graph(), "bench_valid_time_slices");
  engine::Graph versions = vantrel::bench::save_and_open(versions_graph(), "bench_valid_time_versions");
  engine::Engine engine;
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

const ValidInstant kInstant = ValidInstant::date(*tessel::datatypes::date_from_ymd(2012, 6, 1));
const std::string kAsOf = "FOR VALID_TIME AS OF date('2012-06-01') ";

bool fn_store_gatherable(const DirGraph& graph) {
  const auto store = tessel::graph::storage::storage_column_store(
      graph_backend(graph), tessel::graph::storage::InternedKey::from_name("Fn"));
  return store != nullptr && tessel::graph::dir_graph::column_store_gatherable(*store);
}

void BM_SliceBuild(benchmark::State& state, bool opened) {
  const DirGraph& graph = opened ? *fixture().opened : *fixture().loaded;
  std::fprintf(stderr, "%s graph: Fn store %s\n", opened ? "opened" : "loaded",
               fn_store_gatherable(graph) ? "gathered whole" : "copied node by node");
  std::size_t nodes = 0;
  for (auto _ : state) {
    temporal_caches(graph).clear();
    auto slice = tessel::graph::languages::cypher::pattern::valid_time_slice_build(
        graph, kInstant, tessel::graph::features::temporal::SliceCaps::from_environment());
    if (!slice) {
      state.SkipWithError(slice.error().c_str());
      return;
    }
    nodes = (*slice)->node_map.size();
    benchmark::DoNotOptimize(slice);
  }
  state.counters["slice_nodes"] = static_cast<double>(nodes);
}

void BM_PagerankAsOf(benchmark::State& state) {
  const std::string text = kAsOf + "CALL pagerank() YIELD node, score RETURN count(node) AS n, sum(score) AS s";
  for (auto _ : state) {
    temporal_caches(*fixture().opened).clear();
    auto result = fixture().engine.query(*fixture().opened, text, {});
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

// The lookup as of the instant, written out in the statement or, undated, taken from the graph's default.
void id_lookup_as_of(benchmark::State& state, bool table, bool undated) {
  if (table) ::unsetenv(kCapVariable);
  else ::setenv(kCapVariable, "0", 1);
  temporal_caches(*fixture().versions).clear();
  const tessel::graph::dir_graph::ValidTimeDefault kept = graph_active_valid_time_default(*fixture().versions);
  if (undated) {
    using tessel::graph::dir_graph::ValidTimeDefault;
    set_graph_active_valid_time_default(*fixture().versions,
                                        ValidTimeDefault{ValidTimeDefault::Kind::Date, kInstant.at.date});
  }
  const std::string text = (undated ? std::string() : kAsOf) + "MATCH (n:Fn {id: $id}) RETURN n.name AS name";
  std::size_t iteration = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    tessel::param::QueryParams params{{"id", Value::string("r" + std::to_string((iteration++ * 7919) % (node_count() / 2)))}};
    engine::QueryOptions options;
    options.params = &params;
    auto result = fixture().engine.query(*fixture().versions, text, options);
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      set_graph_active_valid_time_default(*fixture().versions, kept);
      return;
    }
    found += result->rows.size();
  }
  state.counters["rows_per_lookup"] = static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, iteration));
  ::unsetenv(kCapVariable);
  set_graph_active_valid_time_default(*fixture().versions, kept);
}

void BM_IdLookupAsOf(benchmark::State& state, bool table) { id_lookup_as_of(state, table, false); }
void BM_IdLookupUndated(benchmark::State& state) { id_lookup_as_of(state, true, true); }

BENCHMARK_CAPTURE(BM_SliceBuild, opened, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SliceBuild, loaded, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PagerankAsOf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_IdLookupAsOf, duplicate_id_table, true)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_CAPTURE(BM_IdLookupAsOf, type_scan, false)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_IdLookupUndated)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
