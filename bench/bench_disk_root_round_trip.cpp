// A saved graph file (TESSEL_BENCH_GRAPH, for example the code graph `vantrel build` writes for a large tree)
// taken into disk mode, saved as a root, opened again, saved again and opened again. Every node with its
// labels and properties, every relationship with its ends and properties, and the index and constraint
// listings are compared whole with the graph as loaded from the file, after a few indexes and a constraint
// are declared on it (a built code graph declares none; a missing type just gets an empty index): `listings_equal` is 1 when all three
// generations give the same listing, and the first difference is printed otherwise. Reports the sizes and the
// conversion, save and open times. The root lives under the temporary directory and is deleted at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/graph_listing.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::graph::dir_graph::DirGraph;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The listing of a large tree is far above the ceilings meant for agents' statements.
tessel::graph::languages::cypher::statement::ExecuteOptions listing_options() {
  tessel::graph::languages::cypher::statement::ExecuteOptions options;
  options.max_materialised_bytes = std::uint64_t{64} << 30;
  options.max_work_units = std::uint64_t{1} << 40;
  return options;
}

std::vector<std::string> whole_listing(const DirGraph& graph) {
  try {
    return tessel::testing::whole_graph_listing(graph, listing_options());
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

bool same_listing(const std::vector<std::string>& expected, const std::vector<std::string>& got, const char* stage) {
  if (expected == got) return true;
  const auto [left, right] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
  std::fprintf(stderr, "%s: listings differ at line %zu\n  expected: %s\n  got:      %s\n", stage,
               static_cast<std::size_t>(left - expected.begin()), left == expected.end() ? "(end)" : left->c_str(),
               right == got.end() ? "(end)" : right->c_str());
  return false;
}

std::shared_ptr<DirGraph> open_root(const fs::path& root) {
  auto opened = tessel::graph::io::load_disk_graph_dir(root);
  if (!opened) fail("open: " + opened.error().message);
  return std::move(*opened);
}

void BM_DiskRootRoundTrip(benchmark::State& state) {
  const char* path = std::getenv("TESSEL_BENCH_GRAPH");
  if (path == nullptr) {
    state.SkipWithError("set TESSEL_BENCH_GRAPH to a saved graph file");
    return;
  }
  for (auto _ : state) {
    auto loaded = tessel::graph::io::load_graph_default(path);
    if (!loaded) fail(std::string("load: ") + loaded.error().message);
    for (const char* text : {"CREATE RANGE INDEX FOR (n:Function) ON (n.line_number)",
                             "CREATE INDEX FOR (n:Function) ON (n.name)", "CREATE INDEX FOR (n:File) ON (n.filename)",
                             "CREATE CONSTRAINT FOR (n:File) REQUIRE n.filename IS NOT NULL"}) {
      tessel::graph::languages::cypher::statement::ExecuteOptions options;
      auto declared = tessel::graph::languages::cypher::write::execute_mut(tessel::graph::dir_graph::make_mut(*loaded),
                                                                           text, options);
      if (!declared) fail(std::string(text) + ": " + declared.error().message());
    }
    const DirGraph& memory = **loaded;
    const std::vector<std::string> expected = whole_listing(memory);
    const fs::path dir = fs::temp_directory_path() / ("tessel-bench-round-trip-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path root = dir / "graph";

    auto start = Clock::now();
    auto copy = tessel::graph::dir_graph::disk_mode_copy(memory, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!copy) fail("copy: " + copy.error());
    std::shared_ptr<DirGraph> disk = std::make_shared<DirGraph>(std::move(*copy));
    state.counters["convert_s"] = seconds_since(start);
    start = Clock::now();
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail("save: " + saved.error());
    state.counters["save_s"] = seconds_since(start);
    disk.reset();
    start = Clock::now();
    disk = open_root(root);
    state.counters["open_s"] = seconds_since(start);
    bool equal = same_listing(expected, whole_listing(*disk), "first open");
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail("second save: " + saved.error());
    disk.reset();
    disk = open_root(root);
    equal = same_listing(expected, whole_listing(*disk), "second open") && equal;
    state.counters["listings_equal"] = equal ? 1 : 0;
    state.counters["nodes"] = static_cast<double>(tessel::graph::storage::storage_node_count(graph_backend(memory)));
    state.counters["edges"] = static_cast<double>(tessel::graph::storage::storage_edge_count(graph_backend(memory)));
    state.counters["listing_lines"] = static_cast<double>(expected.size());
    disk.reset();
    fs::remove_all(dir);
  }
}
BENCHMARK(BM_DiskRootRoundTrip)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
