// The Go parser on a real tree (the Go standard library source): the full extraction of every file (file
// record, functions and methods with call sites and metrics, structs with fields, interfaces, constants,
// imports) against the raw tree-sitter parse of the same texts, both from memory, on 1 and 8 threads. Files
// that the parser records as generated or minified are left out, since it does not parse them: the ratio is
// that of parsing plus extraction over parsing alone. The ratio printed at the end is the extraction's median
// time over the raw parse's at the same width; BM_InterleavedRatio times both back to back file by file,
// which load from other processes skews less.
#include <benchmark/benchmark.h>

#include <vector>

#include "parsers/go/go_parser.hpp"
#include "parsers/shared/annotations.hpp"
#include "support/parser_bench.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::go::GoParser;

constexpr const char* kRoot = "/usr/lib/go/src";

const SourceTree& go_sources() {
  static const SourceTree tree = [] {
    const SourceTree all = vantrel::bench::load_source_tree(kRoot, ".go");
    std::vector<std::string> parsed;
    for (std::size_t i = 0; i < all.paths.size(); ++i) {
      if (!vantrel::ingest::content_skip_reason(all.contents[i])) parsed.push_back(all.paths[i]);
    }
    return vantrel::bench::load_files(std::move(parsed));
  }();
  return tree;
}

void BM_RawParse(benchmark::State& state) {
  const SourceTree& tree = go_sources();
  if (tree.paths.empty()) return state.SkipWithError("no .go files under /usr/lib/go/src");
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all(tree, Grammar::Go, threads));
  vantrel::bench::set_rates(state, tree);
}

void BM_GoParseText(benchmark::State& state) {
  const SourceTree& tree = go_sources();
  if (tree.paths.empty()) return state.SkipWithError("no .go files under /usr/lib/go/src");
  const auto threads = static_cast<unsigned>(state.range(0));
  const GoParser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::bench::for_every_file<vantrel::bench::NoState>(
        tree.paths.size(), threads, [&](std::size_t i, vantrel::bench::NoState&) {
          return vantrel::bench::record_count(parser.parse_text(tree.paths[i], kRoot, tree.contents[i]));
        }));
  }
  vantrel::bench::set_rates(state, tree);
}

void BM_InterleavedRatio(benchmark::State& state) {
  const SourceTree& tree = go_sources();
  if (tree.paths.empty()) return state.SkipWithError("no .go files under /usr/lib/go/src");
  const GoParser parser;
  vantrel::bench::interleaved_ratio<Grammar::Go>(state, tree, static_cast<unsigned>(state.range(0)),
                                                 [&](std::size_t i) {
                                                   return parser.parse_text(tree.paths[i], kRoot, tree.contents[i]);
                                                 });
}

// The tree is large (tens of megabytes): one pass per repetition, and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  b->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RawParse)->Apply(configure);
BENCHMARK(BM_GoParseText)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter("BM_RawParse", {"BM_GoParseText"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
