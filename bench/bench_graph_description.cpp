// The pieces of a graph's description on the generated code graph (support/code_graph_generator: 1,000,000
// Function, 100,000 File and 150,000 Class nodes, 4,000,000 CALLS and 600,000 HAS_METHOD relationships at scale
// 1), saved and opened again as `vantrel query` opens it. Each benchmark computes one piece the way the
// description reads it (the Function detail is sampled, as it is for every type above 200,000 nodes) with the
// graph loaded and warm, and reports the mean time, the heap allocations per run and the peak resident memory
// the piece needs above the loaded graph.
// VANTREL_BENCH_SCALE (default 1.0) scales every count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "graph/description/census.hpp"
#include "graph/description/connections.hpp"
#include "graph/description/connections_section.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/exploration_hints.hpp"
#include "graph/description/node_type_profile.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/description/schema_overview.hpp"
#include "graph/description/type_tags.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "support/allocation_counter.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"

namespace {

namespace description = tessel::graph::description;
using tessel::graph::dir_graph::DirGraph;

const DirGraph& code_graph() {
  static const tessel::graph::engine::Graph graph = [] {
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::generate_code_graph(*built, vantrel::bench::scaled_code_graph_shape());
    return vantrel::bench::save_and_open(std::move(built), "bench_graph_description");
  }();
  return *graph;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM"), 0 when it cannot be read.
double status_mib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
  }
  return 0.0;
}

// Resets the peak resident size to the current one, so that the peak read after a piece is the piece's own.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename Piece>
void run_piece(benchmark::State& state, Piece&& piece) {
  const DirGraph& graph = code_graph();
  std::uint64_t allocations = 0;
  std::size_t runs = 0;
  reset_peak_rss();
  const double resident = status_mib("VmRSS");
  for (auto _ : state) {
    vantrel::bench::AllocationCounter counter;
    benchmark::DoNotOptimize(piece(graph));
    allocations += counter.allocations();
    ++runs;
  }
  state.counters["allocs"] = runs == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(runs);
  // The memory the piece needs above the loaded graph, at its peak.
  state.counters["peak_extra_MiB"] = std::max(0.0, status_mib("VmHWM") - resident);
}

void BM_SizeTierAndVisibleNodes(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) { return description::graph_size_tier(g) + description::visible_node_count(g); });
}

void BM_SchemaOverview(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) { return description::schema_overview(g).node_count; });
}

void BM_TypeConnectivity(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) { return description::collect_type_connectivity(g).size(); });
}

void BM_FunctionPropertyStats(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    return description::node_type_property_stats(g, "Function", description::kPropertyStatsMaxValues, true,
                                                 description::kPropertyStatsSampleSize)
        ->size();
  });
}

void BM_FunctionProfile(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) { return description::node_type_profile(g, "Function")->outgoing.size(); });
}

void BM_TypeTags(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    auto flags = description::type_capability_flags(g);
    description::fold_capabilities_into_parents(flags, *graph_parent_types(g));
    std::size_t bytes = 0;
    for (const auto& [type, capabilities] : flags) {
      bytes += description::compact_type_tag(type, description::type_node_count(g, type), 5, capabilities).size();
    }
    return bytes;
  });
}

void BM_ConnectionsSection(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    std::string out;
    description::write_connections_section(out, g, description::schema_overview_connection_types(g), {},
                                           description::HintSyntax::Mcp);
    return out.size();
  });
}

// The pointers at structure the lists leave out: the value samples of the join candidates over every pair of
// core types.
void BM_ExplorationHints(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    std::string out;
    description::write_exploration_hints(out, g, description::schema_overview_connection_types(g));
    return out.size();
  });
}

// The type elements of the small overview, given the relationship lists its one pass builds.
void BM_OverviewTypeElements(benchmark::State& state) {
  const DirGraph& graph = code_graph();
  const description::ConnectionIndex connections =
      description::build_connection_index(description::collect_type_connectivity(graph));
  run_piece(state, [&connections](const DirGraph& g) {
    std::string out;
    for (const char* type : {"Class", "File", "Function"}) {
      description::write_node_type_element(out, g, type, {}, "    ", &connections, 40);
    }
    return out.size();
  });
}

// The whole overview an agent gets first, as the graph MCP server asks for it.
void BM_DescribeOverview(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    description::DescribeOptions options;
    options.max_value_length = 40;
    options.hint_syntax = description::HintSyntax::Mcp;
    auto text = description::describe(g, options);
    return text ? text->size() : 0;
  });
}

// The detail of the largest type, sampled as every type above 200,000 nodes is.
void BM_DescribeFunctionType(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    description::DescribeOptions options;
    options.types = std::vector<std::string>{"Function"};
    options.max_value_length = 40;
    options.hint_syntax = description::HintSyntax::Mcp;
    auto text = description::describe(g, options);
    return text ? text->size() : 0;
  });
}

// A type search as the large-graph hint spells it, its lists sampled from the matching types' nodes.
void BM_TypeSearch(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    return description::write_type_search(g, "func", description::HintSyntax::Mcp).size();
  });
}

// The detail of the largest relationship type: one pass over every relationship.
void BM_ConnectionTypeDetail(benchmark::State& state) {
  run_piece(state, [](const DirGraph& g) {
    std::string out;
    auto written = description::write_connection_type_detail(out, g, {"CALLS"}, description::kDefaultMaxPairs, 40);
    return written ? out.size() : 0;
  });
}

BENCHMARK(BM_SizeTierAndVisibleNodes)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SchemaOverview)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TypeConnectivity)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FunctionPropertyStats)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FunctionProfile)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TypeTags)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ConnectionsSection)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ExplorationHints)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OverviewTypeElements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DescribeOverview)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DescribeFunctionType)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConnectionTypeDetail)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
