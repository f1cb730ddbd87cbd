// The user's road over a saved disk root with declared indexes. TESSEL_BENCH_NODES Function nodes (default
// 1,000,000) with a unique-id, a name and a line number, an equality index on the name and a range index on the
// line, are loaded through the node batch road, copied into disk mode and saved as a root under the temporary
// directory. One run then measures:
//   bundle_open_ms  the name bundle's own open, the best of five (its checks read every byte of its files,
//                   which the save left in the page cache),
//   open_s          opening the root (the name index served from its persisted bundle, the line's range
//                   and equality indexes built from the nodes),
//   open_anon_mib   the anonymous memory the open took at its peak, beside what the process held before,
//   open_rebuilt_s  the same open once the saved bundles are removed, so that every index is built, and
//   open_rebuilt_anon_mib its anonymous peak,
//   first_save_s    the first save of the root (from the disk-mode copy), first_save_written_mib the bytes it
//                   wrote and global_bundles_mib the size of the global index bundles it published (the
//                   label-free lookups' indexes of "title" and "nid"),
//   title_first_ms  the first label-free lookup by title after the open (MATCH (n {title: ...})), which
//                   opens and checks the title's global index, and title_warm_ms the mean of 10 further
//                   ones; title_scan_first_ms / title_scan_warm_ms the same with the global bundles set
//                   aside (the walk over every node, as a root without them answers), and index_open_s /
//                   noindex_open_s the opens of the two roots; two pairs alternating, the best of each,
//   global_build_s  building the "title" and "nid" global indexes from the nodes of the opened root (what
//                   a save adds when they are missing or stale),
//   first_lookup_us the first anchored lookup after the open (MATCH (f:Function {name: ...})),
//   warm_lookup_us  the mean of 1,000 further anchored lookups of other names,
//   range_limit_us  MATCH (f:Function) WHERE f.line >= <the last 1%> RETURN f.name LIMIT 50 (the statement),
//   range_index_us  the range index's own answer to the same bound,
//   change_s        a statement that changes the line of 1% of the functions,
//   save_s          the save that follows, and save_written_mib the bytes it wrote (`wchar` of /proc/self/io),
//   generation_mib  the size of the generation it published, and written_per_generation their ratio: a save
//                   that writes in proportion to the change would give about 0.01.
// Then the saved root is opened twice with its id index file and twice without it (alternating; without the
// file the root opens as one saved before the file was written): id_open_s / noid_open_s the open,
// id_first_us / noid_first_us the first anchored id lookup (MATCH (f:Function {id: ...})), id_warm_us /
// noid_warm_us the mean of 1,000 further ones; the best of the two runs of each kind.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/dir_graph/persisted_global.hpp"
#include "graph/dir_graph/range_index_lookup.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "support/disk_root_bench.hpp"
#include "support/named_nodes.hpp"
#include "support/process_memory.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::languages::cypher::statement::ExecuteOptions;
using vantrel::bench::fail;
using vantrel::bench::run_write;
using vantrel::bench::seconds_since;
using vantrel::bench::written_bytes;

std::uint64_t directory_bytes(const fs::path& dir) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

std::size_t run_read(const DirGraph& graph, const std::string& text) {
  auto result = tessel::graph::languages::cypher::statement::execute_read(graph, text, ExecuteOptions{});
  if (!result) fail(text + ": " + result.error().message());
  return result->rows.size();
}

// One open of the root and its lookups: the first of `query(functions / 3)`, then the mean of `warm` more of
// other targets; each must find one node.
struct LookupRun {
  double open_s = 0;
  double first_us = 0;
  double warm_us = 0;
};

LookupRun measure_lookups(const fs::path& root, std::size_t functions, std::string (*query)(std::size_t), int warm) {
  LookupRun run;
  auto start = Clock::now();
  auto opened = tessel::graph::io::load_disk_graph_dir(root);
  if (!opened) fail(opened.error().message);
  run.open_s = seconds_since(start);
  start = Clock::now();
  if (run_read(**opened, query(functions / 3)) != 1) fail(query(functions / 3) + " found no function");
  run.first_us = seconds_since(start) * 1e6;
  start = Clock::now();
  for (int i = 0; i < warm; ++i) {
    const std::string text = query((static_cast<std::size_t>(i) * 7919) % functions);
    if (run_read(**opened, text) != 1) fail(text + " found no function");
  }
  run.warm_us = seconds_since(start) * 1e6 / warm;
  return run;
}

LookupRun best_of(const LookupRun& a, const LookupRun& b) {
  return {std::min(a.open_s, b.open_s), std::min(a.first_us, b.first_us), std::min(a.warm_us, b.warm_us)};
}

std::string id_lookup(std::size_t target) {
  return "MATCH (f:Function {id: " + std::to_string(target) + "}) RETURN f.line";
}

std::string title_lookup(std::size_t target) {
  return "MATCH (n {title: 'f" + std::to_string(target) + "'}) RETURN n.line";
}

void set_global_bundles_aside(const fs::path& generation, const fs::path& aside) {
  for (const auto& entry : fs::directory_iterator(generation))
    if (entry.path().filename().string().starts_with("global_index_")) fs::rename(entry.path(), aside / entry.path().filename());
}

void bring_global_bundles_back(const fs::path& aside, const fs::path& generation) {
  for (const auto& entry : fs::directory_iterator(aside)) fs::rename(entry.path(), generation / entry.path().filename());
}

void BM_DiskRootIndexes(benchmark::State& state) {
  const std::size_t functions = vantrel::bench::disk_root_bench_nodes();
  const fs::path dir = fs::temp_directory_path() / ("tessel_bench_root_indexes_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path root = dir / "graph";
  double first_save_s = 0;
  double first_save_written = 0;
  {
    DirGraph graph = DirGraph::new_empty();
    vantrel::bench::load_function_frames(graph, functions, vantrel::bench::function_line_frame);
    run_write(graph, "CREATE INDEX FOR (f:Function) ON (f.name)");
    run_write(graph, "CREATE RANGE INDEX FOR (f:Function) ON (f.line)");
    auto disk = tessel::graph::dir_graph::disk_mode_copy(graph, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!disk) fail(disk.error());
    const std::uint64_t written_before = written_bytes();
    const auto save_start = Clock::now();
    if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail(saved.error());
    first_save_s = seconds_since(save_start);
    first_save_written = static_cast<double>(written_bytes() - written_before);
  }
  const auto from = static_cast<std::int64_t>(functions - functions / 100);
  for (auto _ : state) {
    const auto published = tessel::graph::storage::disk::read_current_generation(root);
    if (!published) fail("the saved root has no current generation");
    double best = 0;
    for (int i = 0; i < 5; ++i) {
      const auto bundle_start = Clock::now();
      auto bundle = tessel::graph::storage::disk::open_typed_property_index(published->directory, "Function", "name");
      const double took = seconds_since(bundle_start);
      if (!bundle || !*bundle) fail("the name bundle did not open");
      best = i == 0 ? took : std::min(best, took);
    }
    state.counters["bundle_open_ms"] = best * 1e3;
    state.counters["first_save_s"] = first_save_s;
    state.counters["first_save_written_mib"] = first_save_written / (1 << 20);
    std::uint64_t global_bytes = 0;
    for (const auto& entry : fs::directory_iterator(published->directory))
      if (entry.path().filename().string().starts_with("global_index_")) global_bytes += entry.file_size();
    state.counters["global_bundles_mib"] = static_cast<double>(global_bytes) / (1 << 20);
    const double anon_before = vantrel::bench::process_status_mib("RssAnon");
    vantrel::bench::AnonymousPeakSampler open_peak;
    auto start = Clock::now();
    auto opened = tessel::graph::io::load_disk_graph_dir(root);
    if (!opened) fail(opened.error().message);
    state.counters["open_s"] = seconds_since(start);
    state.counters["open_anon_mib"] = open_peak.stop() - anon_before;
    DirGraph& graph = **opened;

    start = Clock::now();
    if (run_read(graph, "MATCH (f:Function {name: 'f" + std::to_string(functions / 2) + "'}) RETURN f.line") != 1)
      fail("the anchored lookup found no function");
    state.counters["first_lookup_us"] = seconds_since(start) * 1e6;
    constexpr int kWarm = 1000;
    start = Clock::now();
    for (int i = 0; i < kWarm; ++i) {
      const std::size_t target = (static_cast<std::size_t>(i) * 7919) % functions;
      benchmark::DoNotOptimize(run_read(graph, "MATCH (f:Function {name: 'f" + std::to_string(target) + "'}) RETURN f.line"));
    }
    state.counters["warm_lookup_us"] = seconds_since(start) * 1e6 / kWarm;

    start = Clock::now();
    const std::size_t limited =
        run_read(graph, "MATCH (f:Function) WHERE f.line >= " + std::to_string(from) + " RETURN f.name LIMIT 50");
    state.counters["range_limit_us"] = seconds_since(start) * 1e6;
    if (limited != 50) fail("the range statement gave " + std::to_string(limited) + " rows");
    start = Clock::now();
    const auto hits = tessel::graph::dir_graph::range_index_lookup(
        graph, "Function", "line", tessel::graph::dir_graph::RangeBound::included(Value::int64(from)),
        tessel::graph::dir_graph::RangeBound::unbounded());
    state.counters["range_index_us"] = seconds_since(start) * 1e6;
    if (!hits || hits->size() != functions / 100) fail("the range index did not answer the bound");

    start = Clock::now();
    run_write(graph, "MATCH (f:Function) WHERE f.line % 100 = 7 SET f.line = f.line + 1000000000");
    state.counters["change_s"] = seconds_since(start);
    const std::uint64_t before = written_bytes();
    start = Clock::now();
    auto saved = tessel::graph::io::save_disk_dir_graph(graph);
    if (!saved) fail(saved.error());
    state.counters["save_s"] = seconds_since(start);
    const double written = static_cast<double>(written_bytes() - before);
    const double generation = static_cast<double>(directory_bytes(*saved));
    state.counters["save_written_mib"] = written / (1 << 20);
    state.counters["generation_mib"] = generation / (1 << 20);
    state.counters["written_per_generation"] = generation > 0 ? written / generation : 0;
    opened->reset();

    const fs::path aside = dir / "global_aside";
    fs::create_directories(aside);
    LookupRun indexed;
    LookupRun scanned;
    for (int pair = 0; pair < 2; ++pair) {
      const LookupRun a = measure_lookups(root, functions, title_lookup, 10);
      indexed = pair == 0 ? a : best_of(indexed, a);
      set_global_bundles_aside(*saved, aside);
      const LookupRun b = measure_lookups(root, functions, title_lookup, 10);
      scanned = pair == 0 ? b : best_of(scanned, b);
      bring_global_bundles_back(aside, *saved);
    }
    state.counters["index_open_s"] = indexed.open_s;
    state.counters["title_first_ms"] = indexed.first_us / 1e3;
    state.counters["title_warm_ms"] = indexed.warm_us / 1e3;
    state.counters["noindex_open_s"] = scanned.open_s;
    state.counters["title_scan_first_ms"] = scanned.first_us / 1e3;
    state.counters["title_scan_warm_ms"] = scanned.warm_us / 1e3;
    {
      auto reopened = tessel::graph::io::load_disk_graph_dir(root);
      if (!reopened) fail(reopened.error().message);
      start = Clock::now();
      for (const char* property : {"title", "nid"})
        if (auto built = tessel::graph::dir_graph::build_global_index(**reopened, property); !built) fail(built.error().message);
      state.counters["global_build_s"] = seconds_since(start);
    }

    const fs::path id_file = *saved / tessel::graph::storage::disk::kIdIndexFile;
    const fs::path id_aside = dir / "id_indices.aside";
    if (!fs::is_regular_file(id_file)) fail("the save wrote no id index file");
    LookupRun with_file;
    LookupRun without_file;
    for (int pair = 0; pair < 2; ++pair) {
      const LookupRun a = measure_lookups(root, functions, id_lookup, 1000);
      with_file = pair == 0 ? a : best_of(with_file, a);
      fs::rename(id_file, id_aside);
      const LookupRun b = measure_lookups(root, functions, id_lookup, 1000);
      without_file = pair == 0 ? b : best_of(without_file, b);
      fs::rename(id_aside, id_file);
    }
    state.counters["id_open_s"] = with_file.open_s;
    state.counters["id_first_us"] = with_file.first_us;
    state.counters["id_warm_us"] = with_file.warm_us;
    state.counters["noid_open_s"] = without_file.open_s;
    state.counters["noid_first_us"] = without_file.first_us;
    state.counters["noid_warm_us"] = without_file.warm_us;

    // The same root without its bundles: the open builds every declared index, as a root saved before the
    // bundles were written opens.
    for (const auto& entry : fs::directory_iterator(*saved)) {
      if (entry.path().filename().string().starts_with("property_index_")) fs::remove(entry.path());
    }
    const double rebuilt_before = vantrel::bench::process_status_mib("RssAnon");
    vantrel::bench::AnonymousPeakSampler rebuilt_peak;
    start = Clock::now();
    auto rebuilt = tessel::graph::io::load_disk_graph_dir(root);
    if (!rebuilt) fail(rebuilt.error().message);
    state.counters["open_rebuilt_s"] = seconds_since(start);
    state.counters["open_rebuilt_anon_mib"] = rebuilt_peak.stop() - rebuilt_before;
  }
  state.counters["nodes"] = static_cast<double>(functions);
  fs::remove_all(dir);
}
BENCHMARK(BM_DiskRootIndexes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
