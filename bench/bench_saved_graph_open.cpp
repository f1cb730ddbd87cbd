// What a one-shot `vantrel query` pays before its answer on a large graph: the generated code graph of the
// Cypher read benchmark (1,000,000 functions at full scale, text ids) built through the batch road and saved
// once, then, per iteration, opened the way the command line opens it and asked for one function by id, which
// builds the type's id index on first use. The same for a graph of as many Function nodes whose ids are unique
// ids, asked for by an integer. Reported per iteration (medians over the iterations): the open's wall time and
// the first lookup's, and the resident memory each added at its peak and after it (the process's high-water mark
// is reset before each step where the kernel allows it). VANTREL_BENCH_SCALE (default 1.0) scales the graph.
// BM_OpenByStorageMode opens the same file in memory and in mapped mode by turns and reports both, the mapped
// figures also as ratios to the memory ones, with the anonymous memory (heap, not file pages) kept and at peak.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/engine/storage_modes.hpp"
#include "support/code_graph_generator.hpp"
#include "support/named_nodes.hpp"
#include "support/process_memory.hpp"
#include "support/saved_graph.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

struct SavedFile {
  std::filesystem::path path;
  std::size_t functions = 0;
  ~SavedFile() { vantrel::bench::remove_saved_graph_file(path); }
};

enum class Ids { Text, UniqueId };

// Saves the graph under the temporary directory as the file of `out`, which removes it when it goes.
void save_built(engine::Graph built, const char* stem, SavedFile& out) {
  out.path = std::filesystem::temp_directory_path() /
             (std::string(stem) + "_" + std::to_string(::getpid()) + ".tsl");
  if (auto saved = engine::save_graph(built, out.path); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().c_str());
    std::abort();
  }
  std::fprintf(stderr, "saved %s: %.1f MiB (scale %.3f)\n", out.path.c_str(),
               static_cast<double>(std::filesystem::file_size(out.path)) / 1048576.0, vantrel::bench::bench_scale());
}

const SavedFile& saved_unique_id_file() {
  static const SavedFile file = [] {
    const std::size_t functions = vantrel::bench::scaled_code_graph_shape().functions;
    engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::load_function_frames(*built, functions, [](std::size_t from, std::size_t to) {
      return vantrel::bench::unique_id_frame(from, to, "f");
    });
    SavedFile out;
    out.functions = functions;
    save_built(std::move(built), "bench_saved_graph_open_unique_ids", out);
    return out;
  }();
  return file;
}

const SavedFile& saved_file(Ids ids) {
  if (ids == Ids::UniqueId) return saved_unique_id_file();
  static const SavedFile file = [] {
    const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
    engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::generate_code_graph(*built, shape);
    if (!tessel::graph::dir_graph::create_single_property_index(*built, "Class", "name")) std::abort();
    SavedFile out;
    out.functions = shape.functions;
    save_built(std::move(built), "bench_saved_graph_open", out);
    return out;
  }();
  return file;
}

// A field of /proc/self/status in bytes; 0 where it cannot be read.
std::uint64_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
  }
  return 0;
}

// Resets the high-water mark of the resident set to the current resident set; false where the kernel refuses.
bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

struct Step {
  double seconds = 0;
  double peak_added_mib = 0;
  double resident_added_mib = 0;
};

template <typename Work>
Step measure(Work&& work) {
  const bool peak_reset = reset_peak_resident();
  const std::uint64_t before = status_bytes("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  work();
  Step step;
  step.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t after = status_bytes("VmRSS:");
  const std::uint64_t peak = peak_reset ? status_bytes("VmHWM:") : after;
  step.peak_added_mib = static_cast<double>(peak - std::min(before, peak)) / 1048576.0;
  step.resident_added_mib = static_cast<double>(after - std::min(before, after)) / 1048576.0;
  return step;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void open_then_first_id_lookup(benchmark::State& state, Ids ids) {
  const SavedFile& file = saved_file(ids);
  engine::Engine query_engine;
  // The unique-id graph's functions have a name and no qualified name.
  const std::string text = ids == Ids::Text ? "MATCH (f:Function {id: $id}) RETURN f.qualified_name"
                                            : "MATCH (f:Function {id: $id}) RETURN f.name";
  std::vector<Step> opens;
  std::vector<Step> lookups;
  std::size_t iteration = 0;
  for (auto _ : state) {
    engine::Graph graph;
    opens.push_back(measure([&] {
      auto opened = engine::open_graph(file.path);
      if (!opened) {
        std::fprintf(stderr, "open: %s\n", opened.error().c_str());
        std::abort();
      }
      graph = std::move(*opened);
    }));
    const std::size_t asked = (++iteration * 7919) % file.functions;
    const tessel::param::QueryParams params{
        {"id", ids == Ids::Text ? Value::string("f" + std::to_string(asked)) : Value::int64(static_cast<std::int64_t>(asked))}};
    engine::QueryOptions options;
    options.params = &params;
    std::size_t rows = 0;
    lookups.push_back(measure([&] {
      auto result = query_engine.query(*graph, text, options);
      if (!result) {
        std::fprintf(stderr, "query: %s\n", result.error().message().c_str());
        std::abort();
      }
      rows = result->rows.size();
    }));
    if (rows != 1) {
      state.SkipWithError("the id lookup did not find exactly one function");
      return;
    }
    state.SetIterationTime(opens.back().seconds + lookups.back().seconds);
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  const auto field = [](const std::vector<Step>& steps, double Step::*member) {
    std::vector<double> values;
    for (const Step& step : steps) values.push_back(step.*member);
    return median(std::move(values));
  };
  state.counters["open_s"] = field(opens, &Step::seconds);
  state.counters["open_peak_MiB"] = field(opens, &Step::peak_added_mib);
  state.counters["open_kept_MiB"] = field(opens, &Step::resident_added_mib);
  state.counters["lookup_s"] = field(lookups, &Step::seconds);
  state.counters["lookup_peak_MiB"] = field(lookups, &Step::peak_added_mib);
  state.counters["lookup_kept_MiB"] = field(lookups, &Step::resident_added_mib);
}
void BM_OpenThenFirstIdLookup(benchmark::State& state) { open_then_first_id_lookup(state, Ids::Text); }
void BM_OpenThenFirstUniqueIdLookup(benchmark::State& state) { open_then_first_id_lookup(state, Ids::UniqueId); }
BENCHMARK(BM_OpenThenFirstIdLookup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OpenThenFirstUniqueIdLookup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One open in a mode and its first id lookup, with the anonymous memory (heap) at its peak over both and kept
// after them.
struct ModeRound {
  Step open;
  Step lookup;
  double anon_peak_added_mib = 0;
  double anon_kept_mib = 0;
};

ModeRound open_in_mode(const SavedFile& file, engine::Engine& query_engine, engine::StorageMode mode, std::size_t round) {
  ModeRound out;
  const double anon_before = vantrel::bench::process_status_mib("RssAnon");
  vantrel::bench::AnonymousPeakSampler anon;
  engine::Graph graph;
  out.open = measure([&] {
    auto opened = engine::open_graph_in_mode(file.path, mode);
    if (!opened) {
      std::fprintf(stderr, "open: %s\n", opened.error().c_str());
      std::abort();
    }
    graph = std::move(*opened);
  });
  const tessel::param::QueryParams params{{"id", Value::string("f" + std::to_string((round * 7919) % file.functions))}};
  engine::QueryOptions options;
  options.params = &params;
  out.lookup = measure([&] {
    auto result = query_engine.query(*graph, "MATCH (f:Function {id: $id}) RETURN f.qualified_name", options);
    if (!result || result->rows.size() != 1) {
      std::fprintf(stderr, "the id lookup did not find exactly one function\n");
      std::abort();
    }
  });
  out.anon_peak_added_mib = anon.stop() - anon_before;
  out.anon_kept_mib = vantrel::bench::process_status_mib("RssAnon") - anon_before;
  graph.reset();
  return out;
}

void BM_OpenByStorageMode(benchmark::State& state) {
  const SavedFile& file = saved_file(Ids::Text);
  engine::Engine query_engine;
  std::vector<ModeRound> memory;
  std::vector<ModeRound> mapped;
  std::size_t round = 0;
  for (auto _ : state) {
    // By turns, the memory open first on even rounds and last on odd ones, so neither always meets a cache
    // the other warmed.
    const bool memory_first = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool in_memory = (turn == 0) == memory_first;
      (in_memory ? memory : mapped)
          .push_back(open_in_mode(file, query_engine, in_memory ? engine::StorageMode::memory : engine::StorageMode::mapped, ++round));
    }
    state.SetIterationTime(mapped.back().open.seconds + mapped.back().lookup.seconds);
  }
  const auto field = [](const std::vector<ModeRound>& rounds, auto read) {
    std::vector<double> values;
    for (const ModeRound& r : rounds) values.push_back(read(r));
    return median(std::move(values));
  };
  const auto report = [&](const char* name, auto read) {
    const double in_memory = field(memory, read);
    const double in_mapped = field(mapped, read);
    state.counters[std::string("memory_") + name] = in_memory;
    state.counters[std::string("mapped_") + name] = in_mapped;
    if (in_memory != 0) state.counters[std::string("ratio_") + name] = in_mapped / in_memory;
  };
  report("open_s", [](const ModeRound& r) { return r.open.seconds; });
  report("lookup_s", [](const ModeRound& r) { return r.lookup.seconds; });
  report("open_peak_MiB", [](const ModeRound& r) { return r.open.peak_added_mib; });
  report("kept_MiB", [](const ModeRound& r) { return r.lookup.resident_added_mib + r.open.resident_added_mib; });
  report("anon_peak_MiB", [](const ModeRound& r) { return r.anon_peak_added_mib; });
  report("anon_kept_MiB", [](const ModeRound& r) { return r.anon_kept_mib; });
}
BENCHMARK(BM_OpenByStorageMode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
