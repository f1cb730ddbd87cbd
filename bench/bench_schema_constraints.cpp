// Per-node cost of constraint enforcement on a property write: the check, then moving the node's uniqueness
// entries, over a type with 0, 1 and 4 declared constraints. The 0-constraint run is the baseline of the
// same process; compare the others to it as ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
using namespace tessel::graph;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

constexpr std::uint32_t kNodes = 10'000;

std::unique_ptr<DirGraph> item_graph(int constraints) {
  auto graph = std::make_unique<DirGraph>(DirGraph::new_empty());
  const auto type = graph_intern(*graph, "Item");
  std::vector<storage::InternedKey> keys;
  for (const char* name : {"a", "b", "c", "d", "e"}) keys.push_back(graph_intern(*graph, name));
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    storage::NodeRecord record;
    record.set_id(Value::int64(i));
    record.set_title(Value::string("n" + std::to_string(i)));
    record.node_type = type;
    storage::PropertyMap properties;
    for (const auto& key : keys) properties[key] = Value::int64(i);
    record.properties = std::move(properties);
    const NodeIndex node = storage::storage_add_node(graph_backend_for_write(*graph), std::move(record));
    storage::disk::type_indices_push(graph_type_indices_for_write(*graph), "Item", node);
  }
  if (constraints >= 1) (void)schema::install_unique_index(*graph, "Item", std::vector<std::string>{"a"});
  if (constraints >= 4) {
    graph->catalogue_for_write().declare_not_null_constraint("Item", "b");
    schema::declare_schema_required(*graph, "Item", "b");
    graph->catalogue_for_write().declare_not_null_constraint("Item", "d");
    schema::declare_schema_required(*graph, "Item", "d");
    graph->catalogue_for_write().declare_property_type_constraint("Item", "e", schema::PropertyType::Integer);
  }
  return graph;
}

void BM_NodeWriteEnforcement(benchmark::State& state) {
  const int constraints = static_cast<int>(state.range(0));
  auto graph = item_graph(constraints);
  NodeIndex node = 0;
  std::int64_t next = kNodes;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    // A write of the constrained property "e" (typed in the 4-constraint run), as SET does before writing.
    auto moves = schema::node_property_write_check(*graph, "Item", node, "e", Value::int64(next++));
    if (moves) schema::move_unique_keys(*graph, moves->old_entries, moves->new_entries, node);
    benchmark::DoNotOptimize(moves);
    node = (node + 7919) % kNodes;
  }
  state.counters["allocs/node"] =
      benchmark::Counter(static_cast<double>(counter.allocations()) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NodeWriteEnforcement)->Arg(0)->Arg(1)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
