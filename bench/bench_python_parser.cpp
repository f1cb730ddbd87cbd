// The Python parser on a real tree (the Python standard library): the full extraction of every file (file
// record, classes, functions with call sites, imports, fields, ...) against the raw tree-sitter parse of the
// same texts, both from memory, on one thread and on every core. The ratio printed at the end is the time of
// the extraction over the time of the raw parse at the same width: what walking the tree and building the
// records costs on top of parsing. Further runs read the files from disk through `parse_file`, and go the
// build's way: the source walk and the parser pool (`parse_source_tree`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "builder/parse_source_tree.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "parsers/grammar.hpp"
#include "parsers/python/python_parser.hpp"
#include "support/parser_bench.hpp"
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

using vantrel::bench::for_every_file;
using vantrel::bench::NoState;
using vantrel::bench::record_count;
using vantrel::bench::set_rates;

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

// The raw parse and the full parse of each file timed back to back on the same thread, summed over the tree.
void BM_InterleavedRatio(benchmark::State& state) {
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) return state.SkipWithError("no .py files under /usr/lib/python3.11");
  const PythonParser parser;
  vantrel::bench::interleaved_ratio<vantrel::ingest::Grammar::Python>(
      state, tree, static_cast<unsigned>(state.range(0)),
      [&](std::size_t i) { return parser.parse_text(tree.paths[i], kRoot, tree.contents[i]); });
}

const int kAllCores = static_cast<int>(tessel::graph::parallel::available_parallelism());

// The machines are shared and noisy: each run is repeated and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(kAllCores)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  b->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_PythonParseText)->Apply(configure);
BENCHMARK(BM_PythonParseFile)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(kAllCores)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter("BM_RawParse", {"BM_PythonParseText", "BM_PythonParseFile"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
