// The pass every load makes to find legacy node references, on a graph of 200,000 column-backed nodes and
// 800,000 edges: without any reference (what every current file pays), set against a bare walk over the same
// node records and edge properties in the same run; and with references on 1% of nodes and edges, which adds
// the two constraint audits (one uniqueness key declared) and the rewrite.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/load_finishing.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/node_refs.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace io = tessel::graph::io;
namespace storage = tessel::graph::storage;

constexpr int kNodes = 200'000;
constexpr int kEdges = 800'000;

// One node in a hundred and one edge in a hundred hold a reference when `with_refs` is set.
std::unique_ptr<DirGraph> make_graph(bool with_refs) {
  auto graph = std::make_unique<DirGraph>(DirGraph::new_empty());
  DirGraph& g = *graph;
  const char* types[] = {"Function", "Function", "File", "Class"};
  for (int i = 0; i < kNodes; ++i) {
    PropMap properties;
    properties.insert("name", Value::string("symbol_" + std::to_string(i)));
    properties.insert("line", Value::int64(i % 5000));
    if (with_refs && i % 100 == 7) properties.insert("owner", Value::node_ref(static_cast<std::uint32_t>(i / 2)));
    const char* type = types[i % 4];
    const auto node = tessel::graph::dir_graph::graph_add_node(g, Value::string("id/" + std::to_string(i)),
                                                               Value::string("title " + std::to_string(i)), type,
                                                               std::move(properties));
    storage::disk::type_indices_push(graph_type_indices_for_write(g), type, node);
  }
  tessel::graph::dir_graph::columnarize_nodes(g);
  const storage::InternedKey calls = graph_intern(g, "CALLS");
  const storage::InternedKey weight = graph_intern(g, "weight");
  const storage::InternedKey via = graph_intern(g, "via");
  for (int e = 0; e < kEdges; ++e) {
    storage::EdgeRecord record;
    record.connection_type = calls;
    record.properties.emplace_back(weight, Value::int64(e % 100));
    if (with_refs && e % 100 == 3) record.properties.emplace_back(via, Value::node_ref(static_cast<std::uint32_t>(e % kNodes)));
    storage::storage_add_edge(graph_backend_for_write(g), static_cast<storage::NodeIndex>(e % kNodes),
                              static_cast<storage::NodeIndex>((e * 7 + 1) % kNodes), std::move(record));
  }
  tessel::graph::dir_graph::graph_catalogue_for_write(g).declare_unique_constraint(tessel::graph::dir_graph::CompositeIndexKey{"Function", {"name"}});
  return graph;
}

const DirGraph& clean_graph() {
  static const std::unique_ptr<DirGraph> graph = make_graph(false);
  return *graph;
}

// The least any discovery must do: visit each live node record and each edge's property values once.
void BM_BareWalk(benchmark::State& state) {
  const DirGraph& g = clean_graph();
  for (auto _ : state) {
    std::uint64_t seen = 0;
    storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(g));
    while (auto node = nodes.next())
      seen += storage::storage_node_record(graph_backend(g), *node)->title().is_null() ? 0 : 1;
    storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(g));
    while (auto edge = edges.next()) {
      for (const auto& [key, value] : edge->record->properties) {
        seen += storage::column_store::contains_node_refs(value) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinishWithoutReferences(benchmark::State& state) {
  // Nothing is rewritten, so one graph serves every iteration.
  DirGraph& g = const_cast<DirGraph&>(clean_graph());
  for (auto _ : state) {
    auto finished = io::finish_graph_load(g, io::LoadBudget{0, UINT64_MAX});
    if (!finished) return state.SkipWithError(finished.error().message.c_str());
    benchmark::DoNotOptimize(finished->node_pairs.size());
  }
}
BENCHMARK(BM_FinishWithoutReferences)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinishWithReferences(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<DirGraph> g = make_graph(true);
    state.ResumeTiming();
    auto finished = io::finish_graph_load(*g, io::LoadBudget{0, UINT64_MAX});
    if (!finished) return state.SkipWithError(finished.error().message.c_str());
    benchmark::DoNotOptimize(finished->node_pairs.size());
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FinishWithReferences)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
