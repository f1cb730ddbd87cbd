// Label tests of a scan and the fast path of connection-type bookkeeping on 100,000 nodes. The baseline of
// the label test is a bare binary search of the member list in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
using namespace tessel::graph::dir_graph;
namespace storage = tessel::graph::storage;

// Also the modulus of the node walks below. It must share no factor with their stride of 7919, or
// a walk would repeat before it has visited every node.
constexpr std::uint32_t kNodes = 100'000;

// Types A and B alternate; every third node carries the secondary label L.
DirGraph& fixture() {
  // Built on the first call and kept until exit, since the library may call a benchmark function
  // several times while it settles the iteration count.
  static std::unique_ptr<DirGraph> graph = [] {
    auto g = std::make_unique<DirGraph>(DirGraph::new_empty());
    const auto a = graph_intern(*g, "A");
    const auto b = graph_intern(*g, "B");
    std::vector<NodeIndex> labelled;
    for (std::uint32_t i = 0; i < kNodes; ++i) {
      storage::NodeRecord record;
      record.set_id(Value::int64(i));
      record.node_type = i % 2 == 0 ? a : b;
      record.properties = storage::PropertyMap{};
      const auto node = storage::storage_add_node(graph_backend_for_write(*g), std::move(record));
      // Nodes are collected in the order they are added: i = 0, 3, 6 up to 99,999, so 33,334
      // members.
      if (i % 3 == 0) labelled.push_back(node);
    }
    g->add_label_to_nodes(labelled, graph_intern(*g, "L"));
    // Records R from A to B once here, so that BM_RecordKnownEndpointTypes repeats a known
    // combination from its first iteration.
    g->record_connection_endpoint_types("R", "A", "B", {{"w", "Int64"}});
    return g;
  }();
  return *graph;
}

void report_allocations(benchmark::State& state, const vantrel::bench::AllocationCounter& counter) {
  // Call this after the timed loop, when the iteration count is final. One allocation in every two
  // iterations reads as 0.5.
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(counter.allocations()) / static_cast<double>(state.iterations()));
}

void BM_MemberListSearchBaseline(benchmark::State& state) {
  const NodeList& members = graph_secondary_labels(fixture()).at(storage::InternedKey::from_name("L"));
  std::uint32_t node = 0;
  // Created after the fixture and the member list are in hand, so building the graph does not
  // count as allocations of the search.
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::binary_search(members.begin(), members.end(), node));
    // Jumps through the ids so that successive searches end far apart: 0, 7919, and so on to
    // 95,028, then 102,947 wraps to 2,947.
    node = (node + 7919) % kNodes;
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_MemberListSearchBaseline);

void BM_ResolvedLabelTest(benchmark::State& state) {
  const DirGraph& g = fixture();
  // Resolved once outside the loop, which leaves only the test per node in the measured time.
  const LabelMatcher matcher = LabelMatcher::resolve(g, "L");
  std::uint32_t node = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(node_has_resolved_label(matcher, graph_backend(g), node));
    node = (node + 7919) % kNodes;
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_ResolvedLabelTest);

void BM_NodeHasLabelByKey(benchmark::State& state) {
  const DirGraph& g = fixture();
  // The key is made ahead of the loop, but the label is passed by key on each call, unlike the
  // matcher above.
  const auto label = storage::InternedKey::from_name("L");
  std::uint32_t node = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(node_has_label(g, node, label));
    node = (node + 7919) % kNodes;
  }
  report_allocations(state, counter);
}
BENCHMARK(BM_NodeHasLabelByKey);

// Recording a relationship between already recorded types with no properties: the common case of a load.
void BM_RecordKnownEndpointTypes(benchmark::State& state) {
  DirGraph& g = fixture();
  vantrel::bench::AllocationCounter counter;
  // Writes to the graph that the label benchmarks share, with the names given in the fixture and
  // an empty property list.
  for (auto _ : state) g.record_connection_endpoint_types("R", "A", "B", {});
  report_allocations(state, counter);
}
BENCHMARK(BM_RecordKnownEndpointTypes);

}  // namespace

BENCHMARK_MAIN();
