// Opening a saved disk root with and without the index cache files beside its arrays
// (`type_indices.bin.zst`, `id_indices.bin.zst`). TESSEL_BENCH_NODES Function nodes (default 1,000,000) with
// integer ids and a name, and one Module per 200 functions, are loaded through the node batch road, copied
// into disk mode and saved as a root under the temporary directory; the two cache files are laid out from the
// opened graph the way another writer would leave them. BM_OpenDiskRoot/0 opens the root without them (type
// lists from the node slots, ids built on the first lookup), /1 with the type index file only, /3 with both
// (each checked against the nodes and installed). The time is the open alone; `first_lookup_ms` is the first id lookup after it (which builds
// the Function ids when the open installed none), `open_and_lookup_ms` their sum.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/file/index_sidecars.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "support/index_sidecar_bytes.hpp"
#include "support/named_nodes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::datatypes::Value;

std::size_t nodes_from_env() {
  const char* text = std::getenv("TESSEL_BENCH_NODES");
  return text == nullptr ? 1'000'000 : std::max<std::size_t>(1, std::strtoull(text, nullptr, 10));
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

struct Root {
  fs::path dir;
  fs::path generation;
  std::size_t functions = 0;
  tessel::testing::IndexBytes type_file;
  tessel::testing::IndexBytes id_file;

  Root() : dir(fs::temp_directory_path() / ("tessel_bench_root_open_" + std::to_string(::getpid()))), functions(nodes_from_env()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
    vantrel::bench::load_function_frames(
        graph, functions, [](std::size_t from, std::size_t to) { return vantrel::bench::unique_id_frame(from, to, "f"); });
    auto modules = tessel::graph::mutation::add_nodes_batch(
        graph, vantrel::bench::unique_id_frame(0, functions / 200 + 1, "m"), "Module", "id", "name", std::nullopt);
    if (!modules) fail(modules.error());
    auto disk = tessel::graph::dir_graph::disk_mode_copy(graph, dir / "graph", tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!disk) fail(disk.error());
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail(saved.error());
    auto opened = tessel::graph::io::load_disk_graph_dir(dir / "graph");
    if (!opened) fail(opened.error().message);
    type_file = tessel::testing::type_indices_of(**opened);
    auto function_block = tessel::testing::id_block_of(**opened, "Function");
    auto module_block = tessel::testing::id_block_of(**opened, "Module");
    const bool function_first = tessel::graph::storage::InternedKey::from_name("Function").value <
                                tessel::graph::storage::InternedKey::from_name("Module").value;
    id_file = tessel::testing::id_indices_content(function_first ? std::vector{function_block, module_block}
                                                                 : std::vector{module_block, function_block});
    const auto current = tessel::graph::storage::disk::read_current_generation(dir / "graph");
    if (!current) fail(current.error().message);
    generation = current->directory;
    // The cases compare the compressed caches with the slots: the raw type index file the save wrote is
    // measured by bench_disk_root_type_index.
    fs::remove(generation / tessel::graph::storage::disk::kTypeIndexFile);
  }
  ~Root() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Root& root() {
  static Root shared;
  return shared;
}

void BM_OpenDiskRoot(benchmark::State& state) {
  Root& r = root();
  const fs::path type_path = r.generation / tessel::graph::io::kTypeIndicesSidecarFile;
  const fs::path id_path = r.generation / tessel::graph::io::kIdIndicesSidecarFile;
  fs::remove(type_path);
  fs::remove(id_path);
  if ((state.range(0) & 1) != 0) tessel::testing::write_index_file(type_path, r.type_file);
  if ((state.range(0) & 2) != 0) tessel::testing::write_index_file(id_path, r.id_file);
  double lookups = 0;
  double opens = 0;
  bool installed = false;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto opened = tessel::graph::io::load_disk_graph_dir(r.dir / "graph");
    const auto open_end = Clock::now();
    if (!opened) fail(opened.error().message);
    installed = graph_id_indices(**opened).has_type("Function");
    const auto index = tessel::graph::dir_graph::current_id_index(**opened, "Function", nullptr);
    const auto node = index ? index->find(Value::unique_id(static_cast<std::uint32_t>(r.functions / 2))) : std::nullopt;
    benchmark::DoNotOptimize(node);
    lookups += std::chrono::duration<double>(Clock::now() - open_end).count();
    const double open_seconds = std::chrono::duration<double>(open_end - start).count();
    opens += open_seconds;
    state.SetIterationTime(open_seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["first_lookup_ms"] = lookups * 1000 / iterations;
  state.counters["open_and_lookup_ms"] = (opens + lookups) * 1000 / iterations;
  state.counters["ids_installed"] = installed ? 1 : 0;
  state.counters["nodes"] = static_cast<double>(r.functions);
}

BENCHMARK(BM_OpenDiskRoot)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
