// The disk graph's CSR build at 10,000,000 edges over 2,500,000 node slots, the edge table held in a mapped
// file as a bulk fill leaves it, under chunk budgets from 32 MiB of sort records to one chunk of all of
// them. Reports the build time, the peak resident memory of the build (the high-water mark is reset before
// each build; the pages of the mapped array files the build writes count in it) and the peak of its
// anonymous memory (heap and stacks, sampled every 2 ms), which is what the chunk budget bounds. Those
// budgets are the merge sort's; BM_DiskCsrBuildRoads sets the two roads of the build side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <thread>

#include "graph/storage/disk/csr_build.hpp"
#include "graph/storage/disk/disk_topology.hpp"
#include "support/process_memory.hpp"

namespace {

namespace disk = tessel::graph::storage::disk;
namespace fs = std::filesystem;

constexpr std::uint32_t kNodes = 2'500'000;
constexpr std::uint32_t kEdges = 10'000'000;

using vantrel::bench::AnonymousPeakSampler;

// The process's peak resident set in MiB since the last reset.
double peak_resident_mib() { return vantrel::bench::process_status_mib("VmHWM"); }

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

double anonymous_resident_mib() { return vantrel::bench::process_status_mib("RssAnon"); }

struct Workspace {
  fs::path dir;
  Workspace() {
    dir = fs::temp_directory_path() / ("bench_disk_csr_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Workspace() { fs::remove_all(dir); }
};

// A topology of `nodes` slots whose pending table of `edges` random edges lives in `path`.
disk::DiskTopology bulk_filled(const fs::path& path, std::uint32_t nodes = kNodes, std::uint32_t edges = kEdges) {
  disk::DiskTopology topology;
  std::vector<disk::NodeSlot> slots(nodes, disk::NodeSlot{1, 0, disk::NodeSlot::kLive});
  for (std::uint32_t i = 0; i < nodes; ++i) slots[i].row = i;
  topology.node_slots = disk::MmapOrVec<disk::NodeSlot>::from_vec(std::move(slots));
  topology.node_count = nodes;
  auto pending = disk::MmapOrVec<disk::EdgeEndpoints>::create_new_file(path, edges);
  if (!pending) return topology;
  std::mt19937_64 random(42);
  for (std::uint32_t i = 0; i < edges; ++i) {
    const auto source = static_cast<std::uint32_t>(random() % nodes);
    const auto target = static_cast<std::uint32_t>(random() % nodes);
    if (!pending->push({source, target, 1 + random() % 4})) break;
  }
  topology.pending_edges = std::move(*pending);
  return topology;
}

void BM_DiskCsrBuild(benchmark::State& state) {
  const auto chunk_mib = static_cast<std::uint64_t>(state.range(0));
  Workspace workspace;
  double peak = 0;
  double anonymous_peak = 0;
  std::uint64_t chunks = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto graph_dir = workspace.dir / ("graph" + std::to_string(round));
    const auto pending_path = workspace.dir / ("pending" + std::to_string(round++));
    auto topology = bulk_filled(pending_path);
    if (topology.pending_edges.len() != kEdges) {
      state.SkipWithError("could not write the pending edge table");
      break;
    }
    disk::CsrBuildOptions options;
    options.algorithm = disk::CsrAlgorithm::MergeSort;
    options.chunk_records = chunk_mib == 0 ? kEdges : chunk_mib * 1048576 / sizeof(disk::CsrSortRecord);
    reset_peak_resident();
    const double before = peak_resident_mib();
    const double anonymous_before = anonymous_resident_mib();
    AnonymousPeakSampler sampler;
    state.ResumeTiming();
    auto built = disk::disk_csr_build(topology, graph_dir / "seg_000", options);
    state.PauseTiming();
    anonymous_peak = std::max(anonymous_peak, sampler.stop() - anonymous_before);
    if (!built) {
      state.SkipWithError(built.error().message.c_str());
      break;
    }
    peak = std::max(peak, peak_resident_mib() - before);
    chunks = (*built)->out_sort.chunks;
    topology = {};
    fs::remove_all(graph_dir);
    fs::remove(pending_path);
    state.ResumeTiming();
  }
  state.counters["peak_rss_mib_over_start"] = peak;
  state.counters["anon_peak_mib_over_start"] = anonymous_peak;
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["edges_per_s"] = benchmark::Counter(static_cast<double>(kEdges), benchmark::Counter::kIsIterationInvariantRate);
}

// One direction through the external sort alone, over the same table: the part of the build the chunk
// budget bounds (the index and histogram rebuilds that follow it hold their own per-edge memory).
void BM_CsrExternalSortOutgoing(benchmark::State& state) {
  const auto chunk_mib = static_cast<std::uint64_t>(state.range(0));
  Workspace workspace;
  auto topology = bulk_filled(workspace.dir / "pending");
  if (topology.pending_edges.len() != kEdges) {
    state.SkipWithError("could not write the pending edge table");
    return;
  }
  fs::create_directories(workspace.dir / "chunks");
  double anonymous_peak = 0;
  disk::CsrSortReport report;
  for (auto _ : state) {
    state.PauseTiming();
    disk::CsrSortOptions options;
    options.chunk_records = chunk_mib == 0 ? kEdges : chunk_mib * 1048576 / sizeof(disk::CsrSortRecord);
    const double anonymous_before = anonymous_resident_mib();
    AnonymousPeakSampler sampler;
    state.ResumeTiming();
    auto sorted = disk::csr_external_sort(topology.pending_edges.as_span(), disk::DiskDirection::Outgoing,
                                          workspace.dir / "chunks", workspace.dir / "out_edges.bin", options, &report);
    state.PauseTiming();
    anonymous_peak = std::max(anonymous_peak, sampler.stop() - anonymous_before);
    if (!sorted) {
      state.SkipWithError(sorted.error().message.c_str());
      break;
    }
    sorted = {};
    fs::remove(workspace.dir / "out_edges.bin");
    state.ResumeTiming();
  }
  state.counters["anon_peak_mib_over_start"] = anonymous_peak;
  state.counters["chunks"] = static_cast<double>(report.chunks);
  state.counters["merge_passes"] = static_cast<double>(report.merge_passes);
}

BENCHMARK(BM_CsrExternalSortOutgoing)->Arg(0)->Arg(64)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

// The two roads of the build over one table of range(0) million node slots and four edges per slot, with
// their default settings: each iteration builds the merge sort, then the partitioned road, so that the two
// share the machine's load. Reports each road's wall time and the peak of its anonymous memory (sampled every
// 2 ms; the written files' pages are not counted), and their ratios (partitioned over merge sort).
void BM_DiskCsrBuildRoads(benchmark::State& state) {
  const auto nodes = static_cast<std::uint32_t>(state.range(0) * 1'000'000);
  const std::uint32_t edges = nodes * 4;
  Workspace workspace;
  const disk::CsrAlgorithm roads[] = {disk::CsrAlgorithm::MergeSort, disk::CsrAlgorithm::Partitioned};
  double seconds[2] = {0, 0};
  double anonymous_peak[2] = {0, 0};
  int round = 0;
  for (auto _ : state) {
    for (int road = 0; road < 2; ++road) {
      const auto graph_dir = workspace.dir / ("graph" + std::to_string(round));
      const auto pending_path = workspace.dir / ("pending" + std::to_string(round++));
      auto topology = bulk_filled(pending_path, nodes, edges);
      if (topology.pending_edges.len() != edges) {
        state.SkipWithError("could not write the pending edge table");
        return;
      }
      disk::CsrBuildOptions options;
      options.algorithm = roads[road];
      options.progress = disk::csr_build_options_from_env(edges).progress;  // TESSEL_BUILD_DEBUG: the steps
      const double anonymous_before = anonymous_resident_mib();
      AnonymousPeakSampler sampler;
      const auto started = std::chrono::steady_clock::now();
      auto built = disk::disk_csr_build(topology, graph_dir / "seg_000", options);
      seconds[road] += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      anonymous_peak[road] = std::max(anonymous_peak[road], sampler.stop() - anonymous_before);
      if (!built) {
        state.SkipWithError(built.error().message.c_str());
        return;
      }
      topology = {};
      fs::remove_all(graph_dir);
      fs::remove(pending_path);
    }
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["merge_sort_s"] = seconds[0] / iterations;
  state.counters["partitioned_s"] = seconds[1] / iterations;
  state.counters["time_ratio"] = seconds[1] / seconds[0];
  state.counters["merge_sort_anon_peak_mib"] = anonymous_peak[0];
  state.counters["partitioned_anon_peak_mib"] = anonymous_peak[1];
  state.counters["anon_peak_ratio"] = anonymous_peak[1] / anonymous_peak[0];
}

BENCHMARK(BM_DiskCsrBuildRoads)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_DiskCsrBuildRoads)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// 0: one chunk holds every record (the in-memory road the budgets are measured against).
BENCHMARK(BM_DiskCsrBuild)->Arg(0)->Arg(256)->Arg(64)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
