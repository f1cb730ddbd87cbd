// The Python parser on a real tree (the Python standard library): the full extraction of every file (file
// record, classes, functions with call sites, imports, fields, ...) against the raw tree-sitter parse of the
// same texts, both from memory, on one thread and on every core. The ratio printed at the end is the time of
// the extraction over the time of the raw parse at the same width: what walking the tree and building the
// records costs on top of parsing. Further runs read the files from disk through `parse_file`, and go the
// build's way: the source walk and the parser pool (`parse_source_tree`).
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "builder/parse_source_tree.hpp"
#include "parsers/grammar.hpp"
#include "parsers/python/python_parser.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;
using vantrel::ingest::ParseResult;
using vantrel::ingest::python::PythonParser;

constexpr const char* kRoot = "/usr/lib/python3.11";

const SourceTree& python_stdlib() {
  static const SourceTree tree = vantrel::bench::load_source_tree(kRoot, ".py");
  return tree;
}

// Runs `work(file index, per-thread state)` for every file, spread over `threads` workers pulling indexes
// from one counter; returns the sum of what the calls return.
template <typename State, typename Work>
std::size_t for_every_file(std::size_t files, unsigned threads, Work work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> total{0};
  auto worker = [&] {
    State state;
    std::size_t local = 0;
    for (std::size_t i = next++; i < files; i = next++) local += work(i, state);
    total += local;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return total;
}

struct RawParser {
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser{ts_parser_new(), ts_parser_delete};
  RawParser() {
    ts_parser_set_language(parser.get(), vantrel::ingest::grammar_language(vantrel::ingest::Grammar::Python));
  }
};

struct NoState {};

std::size_t record_count(const ParseResult& r) {
  return r.files.size() + r.functions.size() + r.classes.size() + r.enums.size() + r.interfaces.size() +
         r.type_relations.size() + r.fields.size() + r.constants.size();
}

void set_rates(benchmark::State& state, const SourceTree& tree) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["files/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.paths.size()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.total_bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(tree.paths.size());
}

void BM_RawParse(benchmark::State& state) {
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) return state.SkipWithError("no .py files under /usr/lib/python3.11");
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all_python(tree, threads));
  set_rates(state, tree);
}

// Runs `parse_one(parser, i)` over every file of the tree, spread over the benchmark's thread count.
template <typename ParseOne>
void time_python_parser(benchmark::State& state, ParseOne parse_one) {
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) return state.SkipWithError("no .py files under /usr/lib/python3.11");
  const auto threads = static_cast<unsigned>(state.range(0));
  const PythonParser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(for_every_file<NoState>(tree.paths.size(), threads, [&](std::size_t i, NoState&) {
      return record_count(parse_one(parser, tree, i));
    }));
  }
  set_rates(state, tree);
}

void BM_PythonParseText(benchmark::State& state) {
  time_python_parser(state, [](const PythonParser& parser, const SourceTree& tree, std::size_t i) {
    return parser.parse_text(tree.paths[i], kRoot, tree.contents[i]);
  });
}

void BM_PythonParseFile(benchmark::State& state) {
  time_python_parser(state, [](const PythonParser& parser, const SourceTree& tree, std::size_t i) {
    return parser.parse_file(tree.paths[i], kRoot);
  });
}

// The raw parse and the full parse of each file timed back to back on the same thread, summed over the tree:
// a ratio that load from other processes skews far less than two separate runs do.
void BM_InterleavedRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) return state.SkipWithError("no .py files under /usr/lib/python3.11");
  const auto threads = static_cast<unsigned>(state.range(0));
  const PythonParser parser;
  std::atomic<std::int64_t> raw_ns{0};
  std::atomic<std::int64_t> full_ns{0};
  for (auto _ : state) {
    for_every_file<RawParser>(tree.paths.size(), threads, [&](std::size_t i, RawParser& p) {
      const std::string& text = tree.contents[i];
      const auto raw = [&] {
        const auto start = Clock::now();
        ts_tree_delete(ts_parser_parse_string(p.parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
        raw_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      std::size_t records = 0;
      const auto full = [&] {
        const auto start = Clock::now();
        records = record_count(parser.parse_text(tree.paths[i], kRoot, text));
        full_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      // The second parse of a text finds it in the cache: alternate which one goes first.
      if (i % 2 == 0) {
        raw();
        full();
      } else {
        full();
        raw();
      }
      return records;
    });
  }
  state.counters["full/raw"] = static_cast<double>(full_ns) / static_cast<double>(std::max<std::int64_t>(raw_ns, 1));
  set_rates(state, tree);
}

const int kAllCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

// The machines are shared and noisy: each run is repeated and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(kAllCores)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_PythonParseText)->Apply(configure);
BENCHMARK(BM_PythonParseFile)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(kAllCores)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// After the table: per width, the extraction's median time over the raw parse's (1.0 would be free extraction).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") times_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [args, raw] : times_["BM_RawParse"]) {
      for (const char* name : {"BM_PythonParseText", "BM_PythonParseFile"}) {
        const auto found = times_[name].find(args);
        if (found == times_[name].end() || raw <= 0) continue;
        std::cout << name << " / BM_RawParse (" << args << "): " << found->second / raw << "\n";
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
