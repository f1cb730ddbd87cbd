// The type index file of a saved disk root on the user's road. TESSEL_BENCH_NODES Function nodes (default
// 1,000,000) with a unique id and a name, and one Module per 200 functions, are loaded through the node
// batch road, copied into disk mode and saved as a root under the temporary directory. The root is then
// opened three times with its `type_indices.bin` and three times without it, alternating (without the file
// the open lists every type from the node slots, as a root saved before the file was written opens); of
// each kind the best of its runs:
//   open_s / slots_open_s        the open,
//   scan_us / slots_scan_us      the first label scan after the open: MATCH (f:Function) RETURN f.name LIMIT 50,
//   count_us / slots_count_us    the count by label that follows: MATCH (f:Function) RETURN count(f),
//   full_ms / slots_full_ms      a statement that reads every Function: ... WHERE f.name ENDS WITH '7' RETURN count(f).
// Then `unchanged_save_ms`, a save after a change of no node's type (the file carried over), and
// `written_save_ms`, a save after one node more (the file written).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "support/named_nodes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::languages::cypher::statement::ExecuteOptions;

std::size_t nodes_from_env() {
  const char* text = std::getenv("TESSEL_BENCH_NODES");
  return text == nullptr ? 1'000'000 : std::max<std::size_t>(1000, std::strtoull(text, nullptr, 10));
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::size_t run_read(const DirGraph& graph, const std::string& text) {
  auto result = tessel::graph::languages::cypher::statement::execute_read(graph, text, ExecuteOptions{});
  if (!result) fail(text + ": " + result.error().message());
  return result->rows.size();
}

void run_write(DirGraph& graph, const std::string& text) {
  auto result = tessel::graph::languages::cypher::write::execute_mut(graph, text, ExecuteOptions{});
  if (!result) fail(text + ": " + result.error().message());
}

struct OpenRun {
  double open_s = 0;
  double scan_us = 0;
  double count_us = 0;
  double full_ms = 0;
};

OpenRun measure_open(const fs::path& root, bool expect_file) {
  OpenRun run;
  auto start = Clock::now();
  auto opened = tessel::graph::io::load_disk_graph_dir(root);
  if (!opened) fail(opened.error().message);
  run.open_s = seconds_since(start);
  const DirGraph& graph = **opened;
  if ((tessel::graph::storage::disk::type_indices_disk_index(graph_type_indices(graph)) != nullptr) != expect_file)
    fail("the open did not take the road measured");
  start = Clock::now();
  if (run_read(graph, "MATCH (f:Function) RETURN f.name LIMIT 50") != 50) fail("the label scan gave too few rows");
  run.scan_us = seconds_since(start) * 1e6;
  start = Clock::now();
  benchmark::DoNotOptimize(run_read(graph, "MATCH (f:Function) RETURN count(f)"));
  run.count_us = seconds_since(start) * 1e6;
  start = Clock::now();
  benchmark::DoNotOptimize(run_read(graph, "MATCH (f:Function) WHERE f.name ENDS WITH '7' RETURN count(f)"));
  run.full_ms = seconds_since(start) * 1e3;
  return run;
}

OpenRun best_of(const OpenRun& a, const OpenRun& b) {
  return {std::min(a.open_s, b.open_s), std::min(a.scan_us, b.scan_us), std::min(a.count_us, b.count_us),
          std::min(a.full_ms, b.full_ms)};
}

void BM_DiskRootTypeIndex(benchmark::State& state) {
  const std::size_t functions = nodes_from_env();
  const fs::path dir = fs::temp_directory_path() / ("tessel_bench_root_type_index_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path root = dir / "graph";
  {
    DirGraph graph = DirGraph::new_empty();
    vantrel::bench::load_function_frames(
        graph, functions, [](std::size_t from, std::size_t to) { return vantrel::bench::unique_id_frame(from, to, "f"); });
    auto modules = tessel::graph::mutation::add_nodes_batch(
        graph, vantrel::bench::unique_id_frame(0, functions / 200 + 1, "m"), "Module", "id", "name", std::nullopt);
    if (!modules) fail(modules.error());
    auto disk = tessel::graph::dir_graph::disk_mode_copy(graph, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!disk) fail(disk.error());
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail(saved.error());
  }
  for (auto _ : state) {
    const auto current = tessel::graph::storage::disk::read_current_generation(root);
    if (!current) fail("the saved root has no current generation");
    const fs::path file = current->directory / tessel::graph::storage::disk::kTypeIndexFile;
    const fs::path aside = dir / "type_indices.aside";
    if (!fs::is_regular_file(file)) fail("the save wrote no type index file");
    OpenRun with_file;
    OpenRun from_slots;
    for (int round = 0; round < 3; ++round) {
      const OpenRun a = measure_open(root, true);
      with_file = round == 0 ? a : best_of(with_file, a);
      fs::rename(file, aside);
      const OpenRun b = measure_open(root, false);
      from_slots = round == 0 ? b : best_of(from_slots, b);
      fs::rename(aside, file);
    }
    state.counters["open_s"] = with_file.open_s;
    state.counters["scan_us"] = with_file.scan_us;
    state.counters["count_us"] = with_file.count_us;
    state.counters["full_ms"] = with_file.full_ms;
    state.counters["slots_open_s"] = from_slots.open_s;
    state.counters["slots_scan_us"] = from_slots.scan_us;
    state.counters["slots_count_us"] = from_slots.count_us;
    state.counters["slots_full_ms"] = from_slots.full_ms;

    auto opened = tessel::graph::io::load_disk_graph_dir(root);
    if (!opened) fail(opened.error().message);
    run_write(**opened, "MATCH (m:Module {name: 'm1'}) SET m.name = 'm1x'");
    auto start = Clock::now();
    if (auto saved = tessel::graph::io::save_disk_dir_graph(**opened); !saved) fail(saved.error());
    state.counters["unchanged_save_ms"] = seconds_since(start) * 1e3;
    run_write(**opened, "CREATE (:Module {id: 4000000000, name: 'extra'})");
    start = Clock::now();
    if (auto saved = tessel::graph::io::save_disk_dir_graph(**opened); !saved) fail(saved.error());
    state.counters["written_save_ms"] = seconds_since(start) * 1e3;
  }
  state.counters["nodes"] = static_cast<double>(functions);
  fs::remove_all(dir);
}
BENCHMARK(BM_DiskRootTypeIndex)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
