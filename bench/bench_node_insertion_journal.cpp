// Node insertion with and without a statement's change-record list attached, for 10,000 to 1,000,000
// inserts into one node type whose store already exists. The time per insert must not grow with the number
// of inserts: a journalled insert records the row count and column layout, and copies no column.
#include <benchmark/benchmark.h>

#include <optional>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace storage = tessel::graph::storage;

PropMap properties_of(std::int64_t i) {
  return PropMap::from_entries({{"n", Value::int64(i)}, {"name", Value::string("node")}, {"w", Value::float64(0.5)}});
}

// state.range(0): inserts per statement; state.range(1): 1 with a change-record list attached.
void BM_InsertNodes(benchmark::State& state) {
  const auto inserts = state.range(0);
  const bool journalled = state.range(1) != 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<DirGraph> held(DirGraph::new_empty());
    DirGraph& graph = *held;
    tessel::graph::dir_graph::graph_add_node(graph, Value::int64(-1), Value::null(), "T", properties_of(-1));
    if (journalled) storage::memory_graph_for_write_or_fault(graph_backend_for_write(graph)).change_records.emplace();
    state.ResumeTiming();
    vantrel::bench::AllocationCounter counter;
    for (std::int64_t i = 0; i < inserts; ++i)
      tessel::graph::dir_graph::graph_add_node(graph, Value::int64(i), Value::null(), "T", properties_of(i));
    allocations += counter.allocations();
    state.PauseTiming();
    benchmark::DoNotOptimize(graph);
    held.reset();  // the teardown is not timed
    state.ResumeTiming();
  }
  const double total = static_cast<double>(inserts) * static_cast<double>(state.iterations());
  state.counters["ns/insert"] =
      benchmark::Counter(static_cast<double>(inserts), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  state.counters["allocs/insert"] = benchmark::Counter(static_cast<double>(allocations) / total);
}
BENCHMARK(BM_InsertNodes)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->ArgNames({"inserts", "journal"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
