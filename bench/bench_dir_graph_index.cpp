// Property index lookups and upkeep of the graph container on 1,000,000 nodes: equality lookups (through
// the probe-key expansion), range walks over one layer, and the index work of one property write. The
// baseline of each lookup is a raw probe of the index layer in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/range_index_layer.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
using namespace tessel::graph::dir_graph;
namespace storage = tessel::graph::storage;

constexpr std::uint32_t kNodes = 1'000'000;
constexpr std::int64_t kDistinct = 100'000;  // ten nodes per value

// One graph for every benchmark: type T with p = i mod 100,000, an equality and a range index on p.
DirGraph& fixture() {
  static std::unique_ptr<DirGraph> graph = [] {
    auto g = std::make_unique<DirGraph>(DirGraph::new_empty());
    const auto type = graph_intern(*g, "T");
    const auto p = graph_intern(*g, "p");
    for (std::uint32_t i = 0; i < kNodes; ++i) {
      storage::NodeRecord record;
      record.set_id(Value::int64(i));
      record.node_type = type;
      storage::PropertyMap props;
      props[p] = Value::int64(i % kDistinct);
      record.properties = std::move(props);
      const auto node = storage::storage_add_node(graph_backend_for_write(*g), std::move(record));
      storage::disk::type_indices_push(graph_type_indices_for_write(*g), "T", node);
    }
    build_equality_index(*g, "T", "p");
    build_range_index(*g, "T", "p");
    return g;
  }();
  return *graph;
}

void report_allocations(benchmark::State& state, const vantrel::bench::AllocationCounter& counter) {
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(counter.allocations()) / static_cast<double>(state.iterations()));
}

void BM_EqualityLayerProbe(benchmark::State& state) {
  const LayeredIndex& index = graph_property_indices(fixture()).at(PropertyIndexKey{"T", "p"});
  std::mt19937_64 random(1);
  std::vector<Value> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Value::int64(static_cast<std::int64_t>(random() % kDistinct)));
  std::size_t at = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) benchmark::DoNotOptimize(index.get(keys[at++ & 4095]));
  report_allocations(state, counter);
}
BENCHMARK(BM_EqualityLayerProbe);

void BM_EqualityIndexLookup(benchmark::State& state) {
  const DirGraph& g = fixture();
  std::mt19937_64 random(1);
  std::vector<Value> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Value::int64(static_cast<std::int64_t>(random() % kDistinct)));
  std::size_t at = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) benchmark::DoNotOptimize(equality_index_lookup(g, "T", "p", keys[at++ & 4095]));
  report_allocations(state, counter);
}
BENCHMARK(BM_EqualityIndexLookup);

// A range of `width` values (ten nodes each) over the single layer, visited without copying.
void BM_RangeIndexWalk(benchmark::State& state) {
  const RangeIndex& index = graph_range_indices(fixture()).at(PropertyIndexKey{"T", "p"});
  const auto width = state.range(0);
  std::mt19937_64 random(2);
  std::size_t nodes = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    const auto low = static_cast<std::int64_t>(random() % (kDistinct - width));
    index.for_each_in_range(RangeBound::included(Value::int64(low)), RangeBound::excluded(Value::int64(low + width)),
                            [&](const Value&, const NodeList& list) { nodes += list.size(); });
  }
  benchmark::DoNotOptimize(nodes);
  report_allocations(state, counter);
}
BENCHMARK(BM_RangeIndexWalk)->Arg(1)->Arg(100);

// One SET of p on a node: the old value's removal and the new value's insertion in both indexes, on a graph
// held by nobody else (flat layers edited in place).
void BM_IndexUpkeepPerWrite(benchmark::State& state) {
  DirGraph& g = fixture();
  const auto p = storage::InternedKey::from_name("p");
  std::mt19937_64 random(3);
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    const auto node = static_cast<NodeIndex>(random() % kNodes);
    auto* map = storage::memory_graph_for_write_or_fault(graph_backend_for_write(g)).graph.node_mut(node)->property_map();
    Value& stored = (*map)[p];
    const Value old = stored;
    stored = Value::int64(static_cast<std::int64_t>(random() % kDistinct));
    reindex_node_property(g, "T", node, "p", old, stored);
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_IndexUpkeepPerWrite);

}  // namespace

BENCHMARK_MAIN();
