// The Rust parser on a real tree (the crate sources the system packages install): the full extraction of every
// file (file record, items, functions with parameters, call sites and references, relations, use paths, ...)
// against the raw tree-sitter parse of the same texts, both from memory, on 1 and 8 threads. The ratio printed
// at the end is the time of the extraction over the time of the raw parse at the same width: what walking the
// tree and building the records costs on top of parsing.
#include <benchmark/benchmark.h>

#include "parsers/grammar.hpp"
#include "parsers/rust/rust_parser.hpp"
#include "support/parser_bench.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::for_every_file;
using vantrel::bench::record_count;
using vantrel::bench::set_rates;
using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::rust::RustParser;

constexpr const char* kRoot = "/usr/share/cargo/registry";

const SourceTree& crates() {
  static const SourceTree tree = vantrel::bench::load_source_tree(kRoot, ".rs");
  return tree;
}

struct NoState {};

void BM_RawParse(benchmark::State& state) {
  const SourceTree& tree = crates();
  if (tree.paths.empty()) return state.SkipWithError("no .rs files under /usr/share/cargo/registry");
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all(tree, Grammar::Rust, threads));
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

// The raw parse and the full parse of each file timed back to back on the same thread.
void BM_InterleavedRatio(benchmark::State& state) {
  const SourceTree& tree = crates();
  if (tree.paths.empty()) return state.SkipWithError("no .rs files under /usr/share/cargo/registry");
  const RustParser parser;
  vantrel::bench::interleaved_ratio<Grammar::Rust>(state, tree, static_cast<unsigned>(state.range(0)), [&](std::size_t i) {
    return parser.parse_text(tree.paths[i], kRoot, tree.contents[i]);
  });
}

// The machines are shared and noisy: each run is repeated and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_RustParseText)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter("BM_RawParse", {"BM_RustParseText"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
