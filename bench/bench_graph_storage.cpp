// The in-memory graph through the storage interface: building 1,000,000 nodes and 4,000,000 edges, then the
// read paths queries lean on: one-hop neighbour enumeration, typed peer counts, incident-edge counts and node
// property reads by key and by name. Read paths report allocations per operation; the build reports bytes
// per node and per edge.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/memory_peer_counts.hpp"
#include "graph/storage/node_view.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
namespace storage = tessel::graph::storage;

// Both counts divide evenly by four, so `i % 4` in build gives each node type 250,000 nodes and
// each connection type 1,000,000 edges; the mean out-degree is 4.
constexpr std::uint32_t kNodes = 1'000'000;
constexpr std::uint32_t kEdges = 4'000'000;
constexpr std::uint32_t kProbes = 4096;

// Picked by `i % 4` through the key lists build makes from them, so both arrays must keep at least
// four names.
const char* const kNodeTypes[] = {"Function", "Class", "File", "Module"};
const char* const kEdgeTypes[] = {"CALLS", "DEFINES", "IMPORTS", "CONTAINS"};

struct BuiltGraph {
  storage::StringInterner interner;
  storage::GraphBackend backend;
  std::vector<storage::NodeIndex> probes;
  double bytes_per_node = 0;
  double bytes_per_edge = 0;
};

// Bytes the process holds on the heap (small blocks and separately mapped large ones).
double heap_bytes_in_use() {
  // mallinfo2 has size_t fields; the int fields of the older mallinfo would wrap once the heap
  // passes 2 GiB.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Nodes carry an integer id, a short title and two properties in their own map; edges carry one of four
// connection types and one property. Endpoints are uniform at random (fixed seed).
void build(BuiltGraph& graph) {
  std::mt19937_64 random(7);
  std::vector<storage::InternedKey> node_types, edge_types;
  for (const char* name : kNodeTypes) node_types.push_back(graph.interner.intern(name));
  for (const char* name : kEdgeTypes) edge_types.push_back(graph.interner.intern(name));
  const storage::InternedKey line = graph.interner.intern("line");
  const storage::InternedKey path = graph.interner.intern("path");
  const storage::InternedKey weight = graph.interner.intern("weight");

  // Read after the names are interned, so the interner's memory stays out of the bytes per node.
  const double before_nodes = heap_bytes_in_use();
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    storage::PropertyMap properties;
    properties.reserve(2);
    properties.emplace(line, Value::int64(i % 5000));
    properties.emplace(path, Value::string("src/m" + std::to_string(i % 997) + ".py"));
    storage::storage_add_node(
        graph.backend, storage::NodeRecord{Value::int64(i), Value::string("f" + std::to_string(i)), node_types[i % 4],
                                           std::move(properties)});
  }
  // Ends the node measurement and starts the edge one, so it has to stay between the two loops.
  const double before_edges = heap_bytes_in_use();
  // Endpoints are drawn as bare node indexes, so all nodes must be added before the first edge.
  // The bounds are inclusive, hence kNodes - 1.
  std::uniform_int_distribution<std::uint32_t> any_node(0, kNodes - 1);
  for (std::uint32_t i = 0; i < kEdges; ++i) {
    // Self-loops and parallel edges can occur, as the endpoints are not compared. Weight and type
    // both follow `i`: a CALLS edge has weight 0 or 4, a DEFINES edge 1 or 5.
    storage::storage_add_edge(graph.backend, any_node(random), any_node(random),
                              storage::EdgeRecord{{{weight, Value::int64(i & 7)}}, edge_types[i % 4]});
  }
  graph.bytes_per_node = (before_edges - before_nodes) / kNodes;
  graph.bytes_per_edge = (heap_bytes_in_use() - before_edges) / kEdges;
  // Drawn after the edge measurement, so the probe list adds nothing to the bytes per edge. A node
  // may be drawn twice.
  for (std::uint32_t i = 0; i < kProbes; ++i) graph.probes.push_back(any_node(random));
}

// Builds the graph on the first call and returns the same one afterwards. The benchmarks that use
// it call it before their timed loop, so none is charged for the build. The object is never
// deleted, which spares the process a long teardown at exit.
BuiltGraph& shared_graph() {
  static BuiltGraph* graph = [] {
    auto* built = new BuiltGraph();
    build(*built);
    return built;
  }();
  return *graph;
}

// Builds a graph of its own instead of using the shared one. It is destroyed at the end of the
// loop body, so the time includes freeing it.
void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    BuiltGraph graph;
    build(graph);
    state.counters["bytes_per_node"] = graph.bytes_per_node;
    state.counters["bytes_per_edge"] = graph.bytes_per_edge;
    benchmark::DoNotOptimize(storage::storage_edge_count(graph.backend));
  }
  // kIsRate divides the element count by the measured time and kInvert flips that to seconds per
  // element: 5,000,000 elements in 2 s give 4e-7, that is 400 ns.
  state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(kNodes + kEdges) * state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs `probe` on the probe nodes in turn and reports heap allocations per operation ("allocs/op").
template <typename Probe>
void run_probes(benchmark::State& state, const std::vector<storage::NodeIndex>& probes, Probe probe) {
  // The cursor wraps around the probe list, so there may be more iterations than probes; the list
  // must not be empty, as the modulo would divide by zero.
  std::size_t i = 0;
  std::uint64_t sink = 0;
  // Created after the caller has prepared its graph, tables and keys, so their allocations are not
  // counted.
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) sink += probe(probes[i++ % probes.size()]);
  // kAvgIterations divides the total by the iteration count: 8,192 allocations over 4,096
  // iterations are reported as 2.
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(counter.allocations()), benchmark::Counter::kAvgIterations);
  benchmark::DoNotOptimize(sink);
}

// Made from the name alone, without a graph's interner. The reads depend on this giving the same
// key as the interner did in build.
const storage::InternedKey kCalls = storage::InternedKey::from_name("CALLS");
const storage::InternedKey kLine = storage::InternedKey::from_name("line");

void BM_NeighboursOneHop(benchmark::State& state) {
  run_probes(state, shared_graph().probes, [&graph = shared_graph()](storage::NodeIndex node) {
    std::uint64_t peers = 0;
    // Sums the peer indexes instead of counting them, so each one is really read. The loop tests
    // whether a peer came back, not its value, so node 0 as a peer does not end it.
    auto neighbours = storage::storage_neighbors_directed(graph.backend, node, storage::Direction::Outgoing);
    while (auto peer = neighbours.next()) peers += *peer;
    return peers;
  });
}
BENCHMARK(BM_NeighboursOneHop);

// Baseline for the one-hop walk: the same outgoing adjacency packed into flat arrays (offsets and targets),
// the floor any chain-linked storage is measured against.
void BM_BaselinePackedAdjacency(benchmark::State& state) {
  BuiltGraph& graph = shared_graph();
  // Static because the library may call this function several times while it settles the iteration
  // count, and packing walks the whole graph. Out-degrees 2, 0, 3 would give offsets 0, 2, 2, 5:
  // node 1 has an empty range and node 2 owns targets 2 to 4.
  static const auto packed = [&] {
    std::pair<std::vector<std::uint32_t>, std::vector<storage::NodeIndex>> arrays;
    auto& [offsets, targets] = arrays;
    offsets.reserve(kNodes + 1);
    for (storage::NodeIndex node = 0; node < kNodes; ++node) {
      offsets.push_back(static_cast<std::uint32_t>(targets.size()));
      auto neighbours = storage::storage_neighbors_directed(graph.backend, node, storage::Direction::Outgoing);
      while (auto peer = neighbours.next()) targets.push_back(*peer);
    }
    // Closes the last node's range; without it the probe's `node + 1` would read past the end for
    // node 999,999.
    offsets.push_back(static_cast<std::uint32_t>(targets.size()));
    return arrays;
  }();
  run_probes(state, graph.probes, [&](storage::NodeIndex node) {
    std::uint64_t peers = 0;
    for (std::uint32_t at = packed.first[node]; at < packed.first[node + 1]; ++at) peers += packed.second[at];
    return peers;
  });
}
BENCHMARK(BM_BaselinePackedAdjacency);

void BM_TypedPeerCount(benchmark::State& state) {
  // The first request builds and caches the table (BM_PeerCountTableBuild times that); lookups follow.
  (void)storage::storage_peer_counts(shared_graph().backend, kCalls, storage::Direction::Outgoing, std::nullopt);
  run_probes(state, shared_graph().probes, [&graph = shared_graph()](storage::NodeIndex node) -> std::uint64_t {
    // The table is requested again for each probe, so the figure includes that request as well as
    // the lookup in it.
    auto counts = storage::storage_peer_counts(graph.backend, kCalls, storage::Direction::Outgoing, std::nullopt);
    return (*counts)->count(node);
  });
}
BENCHMARK(BM_TypedPeerCount);

void BM_CountIncidentEdgesOfType(benchmark::State& state) {
  const storage::IncidentEdgeFilter filter{kCalls, std::nullopt, false};
  run_probes(state, shared_graph().probes, [&, &graph = shared_graph()](storage::NodeIndex node) {
    return *storage::storage_count_incident_edges(graph.backend, node, storage::Direction::Outgoing, filter,
                                                  std::nullopt);
  });
}
BENCHMARK(BM_CountIncidentEdgesOfType);

void BM_PropertyReadByKey(benchmark::State& state) {
  run_probes(state, shared_graph().probes, [&graph = shared_graph()](storage::NodeIndex node) {
    auto view = storage::storage_node_view(graph.backend, node);
    return static_cast<std::uint64_t>(storage::node_properties_read(*view, kLine).get()->as_int64());
  });
}
BENCHMARK(BM_PropertyReadByKey);

void BM_PropertyReadByName(benchmark::State& state) {
  // Resolved once ahead of the timed loop, so the figure covers the property read and not the
  // name's resolution.
  const auto path = *storage::property_name(shared_graph().interner, "path");
  run_probes(state, shared_graph().probes, [&, &graph = shared_graph()](storage::NodeIndex node) {
    auto view = storage::storage_node_view(graph.backend, node);
    return storage::node_record_property(*view, path, "Function").get()->as_string().size();
  });
}
BENCHMARK(BM_PropertyReadByName);

// Column-backed nodes: 100,000 nodes of one type whose ids, titles and properties live in the type's column
// store, read through the same views.
constexpr std::uint32_t kColumnNodes = 100'000;

struct ColumnGraph {
  storage::GraphBackend backend;
  std::vector<storage::NodeIndex> probes;
};

const ColumnGraph& column_graph() {
  static const ColumnGraph* graph = [] {
    auto* built = new ColumnGraph();
    const auto type = storage::InternedKey::from_name("Class");
    auto store = std::make_shared<storage::column_store::ColumnStore>();
    for (std::uint32_t row = 0; row < kColumnNodes; ++row) {
      const std::pair<storage::column_store::PropertyKey, Value> line{kLine.value, Value::int64(row % 5000)};
      store->push_row(std::span(&line, 1));
      store->push_id(Value::int64(row));
      store->push_title(Value::string("C" + std::to_string(row)));
      storage::storage_add_node(built->backend,
                                storage::NodeRecord{Value::null(), Value::null(), type, storage::ColumnRow{row}});
    }
    // Filed under the same type key the nodes carry, and before any view is taken, since the
    // records themselves hold null ids and titles.
    built->backend.memory_graph_for_write()->column_stores[type] = store;
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::uint32_t> any_node(0, kColumnNodes - 1);
    for (std::uint32_t i = 0; i < kProbes; ++i) built->probes.push_back(any_node(random));
    return built;
  }();
  return *graph;
}

// The same read as BM_PropertyReadByKey, but over a tenth of the nodes, so a gap between the two
// figures reflects graph size as well as layout.
void BM_ColumnPropertyReadByKey(benchmark::State& state) {
  run_probes(state, column_graph().probes, [&graph = column_graph()](storage::NodeIndex node) {
    auto view = storage::storage_node_view(graph.backend, node);
    return static_cast<std::uint64_t>(storage::node_properties_read(*view, kLine).get()->as_int64());
  });
}
BENCHMARK(BM_ColumnPropertyReadByKey);

void BM_PeerCountTableBuild(benchmark::State& state) {
  BuiltGraph& graph = shared_graph();
  for (auto _ : state) {
    // Without this, iterations after the first would time the cached table instead of a build. The
    // clearing itself is timed too.
    storage::clear_storage_cache(*graph.backend.memory_graph_for_write());
    benchmark::DoNotOptimize(storage::memory_graph_peer_counts(*graph.backend.memory_graph(), kCalls, std::nullopt));
  }
}
BENCHMARK(BM_PeerCountTableBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
