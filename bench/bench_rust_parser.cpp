// The Rust parser on a real tree (the crate sources the system packages install): the full extraction of every
// file (file record, items, functions with parameters, call sites and references, relations, use paths, ...)
// against the raw tree-sitter parse of the same texts, both from memory, on 1 and 8 threads. The ratio printed
// at the end is the time of the extraction over the time of the raw parse at the same width: what walking the
// tree and building the records costs on top of parsing.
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

#include "parsers/grammar.hpp"
#include "parsers/rust/rust_parser.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::ParseResult;
using vantrel::ingest::rust::RustParser;

constexpr const char* kRoot = "/usr/share/cargo/registry";

const SourceTree& crates() {
  static const SourceTree tree = vantrel::bench::load_source_tree(kRoot, ".rs");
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
  RawParser() { ts_parser_set_language(parser.get(), vantrel::ingest::grammar_language(Grammar::Rust)); }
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
  const SourceTree& tree = crates();
  if (tree.paths.empty()) return state.SkipWithError("no .rs files under /usr/share/cargo/registry");
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all(tree, threads, Grammar::Rust));
  set_rates(state, tree);
}

void BM_RustParseText(benchmark::State& state) {
  const SourceTree& tree = crates();
  if (tree.paths.empty()) return state.SkipWithError("no .rs files under /usr/share/cargo/registry");
  const auto threads = static_cast<unsigned>(state.range(0));
  const RustParser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(for_every_file<NoState>(tree.paths.size(), threads, [&](std::size_t i, NoState&) {
      return record_count(parser.parse_text(tree.paths[i], kRoot, tree.contents[i]));
    }));
  }
  set_rates(state, tree);
}

// The raw parse and the full parse of each file timed back to back on the same thread, summed over the tree:
// a ratio that load from other processes skews far less than two separate runs do.
void BM_InterleavedRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SourceTree& tree = crates();
  if (tree.paths.empty()) return state.SkipWithError("no .rs files under /usr/share/cargo/registry");
  const auto threads = static_cast<unsigned>(state.range(0));
  const RustParser parser;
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

// The machines are shared and noisy: each run is repeated and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_RustParseText)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
      const auto found = times_["BM_RustParseText"].find(args);
      if (found == times_["BM_RustParseText"].end() || raw <= 0) continue;
      std::cout << "BM_RustParseText / BM_RawParse (" << args << "): " << found->second / raw << "\n";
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
