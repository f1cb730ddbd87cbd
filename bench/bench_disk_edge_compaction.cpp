// The whole save of a disk root after one in ten of its relationships was removed: with relationships added
// as well (second argument 1) the save renumbers the edges densely, without (0) it keeps the removed slots.
// The graph: 2^17 nodes and as many relationships as the first argument, each with one property, saved as a
// root and opened again before the change. Reports the save's time, the edge slots before and after it and
// the live relationships; the root lives under the temporary directory and is deleted at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk_graph.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::graph::dir_graph::DirGraph;

constexpr std::int64_t kNodes = std::int64_t{1} << 17;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

void run(DirGraph& graph, const std::string& text) {
  tessel::graph::languages::cypher::statement::ExecuteOptions options;
  options.max_work_units = std::uint64_t{1} << 40;
  options.max_materialised_bytes = std::uint64_t{16} << 30;
  if (auto done = tessel::graph::languages::cypher::write::execute_mut(graph, text, options); !done)
    fail(text + ": " + done.error().message());
}

std::shared_ptr<DirGraph> open_root(const fs::path& root) {
  auto opened = tessel::graph::io::load_disk_graph_dir(root);
  if (!opened) fail("open: " + opened.error().message);
  return std::move(*opened);
}

void BM_DiskSaveAfterRemovals(benchmark::State& state) {
  const std::int64_t edges = state.range(0);
  const bool added = state.range(1) != 0;
  DirGraph memory = DirGraph::new_empty();
  run(memory, "UNWIND range(0, " + std::to_string(kNodes - 1) + ") AS i CREATE (:N {i: i})");
  run(memory, "CREATE INDEX FOR (n:N) ON (n.i)");
  run(memory, "UNWIND range(0, " + std::to_string(edges - 1) + ") AS k MATCH (a:N {i: k % " + std::to_string(kNodes) +
                  "}), (b:N {i: (k * 7 + 3) % " + std::to_string(kNodes) + "}) CREATE (a)-[:R {k: k}]->(b)");
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = fs::temp_directory_path() / ("tessel-bench-compaction-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path root = dir / "graph";
    auto copy = tessel::graph::dir_graph::disk_mode_copy(memory, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!copy) fail("copy: " + copy.error());
    std::shared_ptr<DirGraph> disk = std::make_shared<DirGraph>(std::move(*copy));
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail("save: " + saved.error());
    disk = open_root(root);
    run(*disk, "MATCH ()-[r:R]->() WHERE r.k % 10 = 0 DELETE r");
    if (added) {
      run(*disk, "UNWIND range(0, " + std::to_string(edges / 100 - 1) + ") AS k MATCH (a:N {i: k % " +
                     std::to_string(kNodes) + "}), (b:N {i: (k + 1) % " + std::to_string(kNodes) +
                     "}) CREATE (a)-[:R {k: -k}]->(b)");
    }
    const auto slots_before = graph_backend(*disk).disk()->topology.edge_slot_count();
    state.ResumeTiming();
    const auto start = Clock::now();
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail("save: " + saved.error());
    state.counters["save_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    state.counters["edge_slots_before"] = static_cast<double>(slots_before);
    state.counters["edge_slots_after"] = static_cast<double>(graph_backend(*disk).disk()->topology.edge_slot_count());
    state.counters["live_edges"] = static_cast<double>(tessel::graph::storage::storage_edge_count(graph_backend(*disk)));
    disk.reset();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiskSaveAfterRemovals)
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
