// Saves of a disk root after 1% of its rows changed, on the user's road. TESSEL_BENCH_NODES Function nodes
// (default 1,000,000) with a unique id, a name and a line number are loaded through the node batch road,
// copied into disk mode and saved as a root under the temporary directory:
//   converted_heap_before_mib / converted_heap_after_mib  the heap bytes of the converted graph's column
//                      stores before and after that first save, and converted_anon_mib the anonymous memory
//                      the process holds after it beside before it.
// The root is then opened as `vantrel query` opens it. Three rounds follow on the opened graph, each a
// statement that changes the line of 1% of the functions (another 1% each round) and the save after it:
//   save<k>_s          the save of round k,
//   save<k>_peak_mib   the anonymous memory the save took at its peak, beside what the process held before it,
//   held<k>_mib        the anonymous memory the graph holds after the save, beside what it held after the open
//                      (copies of changed columns the graph keeps serving from count here),
//   written<k>_mib     the bytes the save handed to write calls (`wchar` of /proc/self/io),
//   column_heap<k>_mib the heap bytes of the graph's column stores after the save (cells kept outside the
//                      mappings; exact, where the anonymous memory above moves with the allocator).
// Then generations_left: the generation directories the root keeps after the last save (the live one, the
// one before, and any a reader of the process still pins), and a check that a fresh open of the root answers
// the changed lines as the saved graph does. With TESSEL_LOAD_TIMING set the saves print their stage lines.
// With TESSEL_BENCH_REMOVE set (any value), each round removes those 1% of the functions instead, and the
// check compares the functions left.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/disk_root_bench.hpp"
#include "support/named_nodes.hpp"
#include "support/process_memory.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::graph::dir_graph::DirGraph;
namespace bench = vantrel::bench;

std::vector<std::string> lines_of(const DirGraph& graph, const std::string& text) {
  auto result = tessel::graph::languages::cypher::statement::execute_read(graph, text, {});
  if (!result) bench::fail(text + ": " + result.error().message());
  std::vector<std::string> out;
  for (const auto& row : result->rows) out.push_back(tessel::datatypes::value_debug(row.at(0)));
  return out;
}

// The heap bytes of the graph's column stores: the cells they keep outside their mappings.
double column_heap_mib(const DirGraph& graph) {
  std::uint64_t bytes = 0;
  for (const auto& [key, store] : graph_backend(graph).disk()->column_stores) bytes += store->heap_bytes();
  return static_cast<double>(bytes) / (1 << 20);
}

void BM_DiskSaveAfterChanges(benchmark::State& state) {
  const std::size_t functions = bench::disk_root_bench_nodes();
  const fs::path dir = fs::temp_directory_path() / ("tessel_bench_save_remap_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path root = dir / "graph";
  {
    DirGraph graph = DirGraph::new_empty();
    bench::load_function_frames(graph, functions, bench::function_line_frame);
    auto disk =
        tessel::graph::dir_graph::disk_mode_copy(graph, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!disk) bench::fail(disk.error());
    const double heap_before = column_heap_mib(*disk);
    const double anon_before = bench::process_status_mib("RssAnon");
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) bench::fail(saved.error());
    state.counters["converted_heap_before_mib"] = heap_before;
    state.counters["converted_heap_after_mib"] = column_heap_mib(*disk);
    state.counters["converted_anon_mib"] = bench::process_status_mib("RssAnon") - anon_before;
  }
  for (auto _ : state) {
    auto opened = tessel::graph::io::load_disk_graph_dir(root);
    if (!opened) bench::fail(opened.error().message);
    DirGraph& graph = **opened;
    const double held_after_open = bench::process_status_mib("RssAnon");
    const bool remove = std::getenv("TESSEL_BENCH_REMOVE") != nullptr;
    for (int round = 1; round <= 3; ++round) {
      const std::string chosen = "MATCH (f:Function) WHERE f.line % 100 = " + std::to_string(round);
      bench::run_write(graph, chosen + (remove ? " DETACH DELETE f" : " SET f.line = f.line + 1000000000"));
      const std::string k = std::to_string(round);
      const double anon_before = bench::process_status_mib("RssAnon");
      const std::uint64_t written_before = bench::written_bytes();
      bench::AnonymousPeakSampler peak;
      const auto start = Clock::now();
      if (auto saved = tessel::graph::io::save_disk_dir_graph(graph); !saved) bench::fail(saved.error());
      state.counters["save" + k + "_s"] = bench::seconds_since(start);
      state.counters["save" + k + "_peak_mib"] = peak.stop() - anon_before;
      state.counters["held" + k + "_mib"] = bench::process_status_mib("RssAnon") - held_after_open;
      state.counters["written" + k + "_mib"] = static_cast<double>(bench::written_bytes() - written_before) / (1 << 20);
      state.counters["column_heap" + k + "_mib"] = column_heap_mib(graph);
    }
    std::size_t generations = 0;
    for (const auto& entry : fs::directory_iterator(root / "generations")) generations += entry.is_directory() ? 1 : 0;
    state.counters["generations_left"] = static_cast<double>(generations);
    const std::string changed =
        remove ? "MATCH (f:Function) WHERE f.line % 100 < 5 RETURN f.line ORDER BY f.line LIMIT 20"
               : "MATCH (f:Function) WHERE f.line >= 1000000000 RETURN f.line ORDER BY f.line LIMIT 20";
    const auto live = lines_of(graph, changed);
    opened->reset();
    auto fresh = tessel::graph::io::load_disk_graph_dir(root);
    if (!fresh) bench::fail(fresh.error().message);
    if (lines_of(**fresh, changed) != live || live.size() != 20) {
      bench::fail("the saved graph answers otherwise than a fresh open");
    }
  }
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_DiskSaveAfterChanges)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
