// What checking a disk root's checksums adds to its open. The generated code graph (VANTREL_BENCH_SCALE, default
// 1.0: 1,000,000 functions, 250,000 files and classes, 4,000,000 calls each with a `kind` text, 600,000 methods) is
// copied into disk mode and saved as a root under the temporary directory; a second root is a copy of it whose
// documents are cut to what a save made before files carried checksums writes, so that it opens the same files
// without checking them. Each iteration opens the two roots one after the other (their order alternating) and
// answers one anchored statement on each:
//   checked_open_ms / unchecked_open_ms    the mean open of the root with checksums and of the one without,
//   added_open_ms, open_ratio              their difference and ratio,
//   checked_query_ms / unchecked_query_ms  the first statement after each open,
//   root_mib                               the bytes of the generation the open reads.
// Both roots are in the page cache after the first open; the figures are the checks' own cost, not the disk's.
// BM_SealedOpenWithAndWithoutChecksums does the same over a root of three segments: after the whole save the
// root is opened, 10,000 functions are added with a call each into the first save's functions and saved (a
// seal), then 10,000 more with calls among themselves and saved again; the figures carry the same names.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graph/dir_graph/disk_mode.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "support/code_graph_generator.hpp"
#include "support/root_checksums.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Roots {
  fs::path dir;
  fs::path checked, unchecked;
  double generation_bytes = 0;

  explicit Roots(bool sealed)
      : dir(fs::temp_directory_path() /
            ("tessel_bench_root_checksums_" + std::string(sealed ? "sealed_" : "") + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    checked = dir / "checked";
    unchecked = dir / "unchecked";
    {
      auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
      auto shape = vantrel::bench::scaled_code_graph_shape();
      shape.call_kinds = true;
      vantrel::bench::generate_code_graph(graph, shape);
      auto disk = tessel::graph::dir_graph::disk_mode_copy(graph, checked, tessel::graph::storage::disk::ExistingRoot::refuse);
      if (!disk) fail(disk.error());
      if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail(saved.error());
    }
    if (sealed) seal_twice(checked);
    fs::copy(checked, unchecked, fs::copy_options::recursive);
    const auto current = tessel::graph::storage::disk::read_current_generation(unchecked);
    if (!current) fail(current.error().message);
    tessel::testing::strip_root_checksums(current->directory);
    for (const auto& entry : fs::recursive_directory_iterator(current->directory)) {
      if (entry.is_regular_file()) generation_bytes += static_cast<double>(entry.file_size());
    }
  }
  // Two saves that only add functions and calls, each sealed as a segment of its own.
  static void seal_twice(const fs::path& root) {
    auto opened = tessel::graph::io::load_disk_graph_dir(root);
    if (!opened) fail(opened.error().message);
    for (const char* text :
         {"UNWIND range(0, 9999) AS i CREATE (:Function {id: 'late' + toString(i), name: 'late' + toString(i)})",
          "UNWIND range(0, 9999) AS i MATCH (a:Function {id: 'late' + toString(i)}), (b:Function {id: 'f' + toString(i)}) "
          "CREATE (a)-[:CALLS {kind: 'late'}]->(b)",
          "",
          "UNWIND range(0, 9999) AS i CREATE (:Function {id: 'last' + toString(i), name: 'last' + toString(i)})",
          "UNWIND range(0, 9998) AS i MATCH (a:Function {id: 'last' + toString(i)}), (b:Function {id: 'last' + toString(i + 1)}) "
          "CREATE (a)-[:CALLS {kind: 'last'}]->(b)",
          ""}) {
      if (*text == '\0') {
        if (auto saved = tessel::graph::io::save_disk_dir_graph(**opened); !saved) fail(saved.error());
        continue;
      }
      auto changed = tessel::graph::languages::cypher::write::execute_mut(**opened, text, {});
      if (!changed) fail(changed.error().message());
    }
    const auto current = tessel::graph::storage::disk::read_current_generation(root);
    if (!current) fail(current.error().message);
    if (tessel::graph::storage::disk::list_segment_dirs(current->directory).size() != 3) fail("the saves were not sealed");
  }
  ~Roots() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

constexpr const char* kStatement = "MATCH (f:Function {id: 'f500000'})-[:CALLS]->(g) RETURN count(g)";

// Opens the root and answers the statement; adds the two times.
void open_and_ask(const fs::path& root, double& open_total, double& query_total) {
  auto start = Clock::now();
  auto opened = tessel::graph::io::load_disk_graph_dir(root);
  open_total += seconds_since(start);
  if (!opened) fail(opened.error().message);
  start = Clock::now();
  auto rows = tessel::graph::languages::cypher::statement::execute_read(**opened, kStatement, {});
  query_total += seconds_since(start);
  if (!rows || rows->rows.size() != 1) fail("the statement failed");
}

void open_alternating(benchmark::State& state, const Roots& roots) {
  double checked_open = 0, unchecked_open = 0, checked_query = 0, unchecked_query = 0;
  bool checked_first = true;
  for (auto _ : state) {
    if (checked_first) {
      open_and_ask(roots.checked, checked_open, checked_query);
      open_and_ask(roots.unchecked, unchecked_open, unchecked_query);
    } else {
      open_and_ask(roots.unchecked, unchecked_open, unchecked_query);
      open_and_ask(roots.checked, checked_open, checked_query);
    }
    checked_first = !checked_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["checked_open_ms"] = checked_open * 1e3 / n;
  state.counters["unchecked_open_ms"] = unchecked_open * 1e3 / n;
  state.counters["added_open_ms"] = (checked_open - unchecked_open) * 1e3 / n;
  state.counters["open_ratio"] = unchecked_open > 0 ? checked_open / unchecked_open : 0;
  state.counters["checked_query_ms"] = checked_query * 1e3 / n;
  state.counters["unchecked_query_ms"] = unchecked_query * 1e3 / n;
  state.counters["root_mib"] = roots.generation_bytes / (1 << 20);
}

void BM_OpenWithAndWithoutChecksums(benchmark::State& state) {
  static const Roots roots(false);
  open_alternating(state, roots);
}

void BM_SealedOpenWithAndWithoutChecksums(benchmark::State& state) {
  static const Roots roots(true);
  open_alternating(state, roots);
}

BENCHMARK(BM_OpenWithAndWithoutChecksums)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_SealedOpenWithAndWithoutChecksums)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
