// The load of the merged, deduplicated parse of /usr/lib/python3.11 into a code graph, stage by stage and as a
// whole, against the parse of the same tree at 8 threads in the same run; and the heap memory the loaded
// graph adds, per node.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <malloc.h>

#include "builder/load/code_graph_loader.hpp"
#include "builder/load/cross_reference_stages.hpp"
#include "builder/load/stages.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/build_parse.hpp"

namespace {

using namespace vantrel::ingest;

constexpr const char* kRoot = "/usr/lib/python3.11";
constexpr unsigned kParseThreads = 8;

ParseResult parse_stdlib() { return vantrel::bench::parse_tree_as_build(kRoot, kParseThreads); }

const ParseResult& stdlib() {
  static const ParseResult parse = parse_stdlib();
  return parse;
}

// Heap bytes in use (small blocks and mapped large ones). Measured around a load while its graph is alive,
// this is what the graph holds; the resident set would hide it behind memory the allocator kept from earlier
// loads.
double heap_bytes_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

void BM_SourceParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_stdlib().functions.size());
}

void BM_Load(benchmark::State& state) {
  const ParseResult& parse = stdlib();
  const js_workspace::JsWorkspace workspace;
  double nodes = 0;
  for (auto _ : state) {
    auto loaded = load::load_code_graph(parse, nullptr, workspace, nullptr);
    if (!loaded) return state.SkipWithError(loaded.error().c_str());
    nodes = static_cast<double>(tessel::graph::storage::storage_node_count(graph_backend(*loaded->graph)));
  }
  state.counters["nodes"] = nodes;
}

using Stage = load::StageResult (*)(load::LoadContext&);
struct NamedStage {
  const char* name;
  Stage run;
};
constexpr NamedStage kStages[] = {
    {"setup", load::load_setup},
    {"nodes", load::load_entity_nodes},
    {"stubs", load::load_external_stubs},
    {"routes", load::load_routes},
    {"structure", load::load_structure_edges},
    {"calls", load::load_call_edges},
    {"type_edges", load::load_type_edges},
    {"uses_type", load::load_uses_type_edges},
    {"references", load::load_reference_edges},
    {"alias", load::load_alias_edges},
    {"references_fn", load::load_function_reference_edges},
    {"decorates", load::load_decorates_edges},
    {"ffi_exposes", load::load_exposes_edges},
    {"pyo3_binds", load::load_binds_edges},
    {"procedures", load::load_procedures},
};

// Every stage in loader order; each stage's mean seconds per load as a counter.
void BM_LoadStages(benchmark::State& state) {
  const ParseResult& parse = stdlib();
  const js_workspace::JsWorkspace workspace;
  std::map<std::string, double> seconds;
  for (auto _ : state) {
    load::LoadContext context(parse, nullptr, workspace);
    for (const NamedStage& stage : kStages) {
      const auto start = std::chrono::steady_clock::now();
      if (auto done = stage.run(context); !done) return state.SkipWithError(done.error().c_str());
      seconds[stage.name] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  for (const auto& [name, total] : seconds) {
    state.counters[std::string("s_") + name] = total / static_cast<double>(state.iterations());
  }
}

// The memory that one loaded graph holds, per node (measured once, outside any timing).
void BM_MemoryPerNode(benchmark::State& state) {
  const ParseResult& parse = stdlib();
  const js_workspace::JsWorkspace workspace;
  for (auto _ : state) {
    const double before = heap_bytes_in_use();
    auto loaded = load::load_code_graph(parse, nullptr, workspace, nullptr);
    if (!loaded) return state.SkipWithError(loaded.error().c_str());
    const double after = heap_bytes_in_use();
    const double nodes = static_cast<double>(tessel::graph::storage::storage_node_count(graph_backend(*loaded->graph)));
    state.counters["bytes/node"] = (after - before) / nodes;
    state.counters["nodes"] = nodes;
    state.counters["edges"] =
        static_cast<double>(tessel::graph::storage::storage_edge_count(graph_backend(*loaded->graph)));
  }
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_SourceParse)->Apply(configure);
BENCHMARK(BM_Load)->Apply(configure);
BENCHMARK(BM_LoadStages)->Apply(configure);
BENCHMARK(BM_MemoryPerNode)->Unit(benchmark::kMillisecond)->Iterations(1);

// After the table: the whole load and each stage over the parse, medians of the same run.
class LoadRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      medians_[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;  // milliseconds to seconds
      if (run.run_name.function_name == "BM_LoadStages") {
        for (const auto& [name, counter] : run.counters) {
          if (name.starts_with("s_")) stages_[name.substr(2)] = counter.value;
        }
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double parse = medians_["BM_SourceParse"];
    if (parse <= 0) return;
    std::cout << "load / parse (8 threads): " << medians_["BM_Load"] / parse << "\n";
    for (const auto& [name, s] : stages_) std::cout << "  stage " << name << " / parse: " << s / parse << "\n";
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> stages_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LoadRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
