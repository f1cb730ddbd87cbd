// The Dart, Julia and R parsers on real trees: the full extraction of every file (file record, functions with
// call sites and metrics, types with fields and relations, constants, imports) against the raw tree-sitter
// parse of the same texts, both from memory, on 1 and 8 threads. The first argument picks the corpus:
//   0  Dart:  sources an npm or pub package ships (*.dart)                        VANTREL_BENCH_DART_ROOT
//   1  Julia: sources a Julia installation or package ships (*.jl)                VANTREL_BENCH_JULIA_ROOT
//   2  R:     the R sources R and its Debian packages install, /usr/lib/R (*.R)   VANTREL_BENCH_R_ROOT
// Files the parser records as generated or minified are left out, since it does not parse them. The ratios
// printed at the end are each extraction's median time over the raw parse's at the same corpus and width;
// BM_InterleavedRatio times both back to back file by file, which load from other processes skews less.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "parsers/dart/dart_parser.hpp"
#include "parsers/julia/julia_parser.hpp"
#include "parsers/r/r_parser.hpp"
#include "parsers/shared/annotations.hpp"
#include "support/parser_bench.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::LanguageParser;

struct Corpus {
  const char* variable;
  const char* default_root;
  const char* extension;
  Grammar grammar;
  std::unique_ptr<LanguageParser> (*make_parser)();
};

const std::array<Corpus, 3> kCorpora = {{
    {"VANTREL_BENCH_DART_ROOT", "", ".dart", Grammar::Dart, vantrel::ingest::dart::make_dart_parser},
    {"VANTREL_BENCH_JULIA_ROOT", "", ".jl", Grammar::Julia, vantrel::ingest::julia::make_julia_parser},
    {"VANTREL_BENCH_R_ROOT", "/usr/lib/R", ".R", Grammar::R, vantrel::ingest::r::make_r_parser},
}};

std::string root_of(const Corpus& corpus) {
  const char* set = std::getenv(corpus.variable);
  return set != nullptr ? set : corpus.default_root;
}

const SourceTree& sources(std::size_t which) {
  static std::array<std::unique_ptr<SourceTree>, kCorpora.size()> trees;
  if (!trees[which]) {
    const Corpus& corpus = kCorpora[which];
    const std::string root = root_of(corpus);
    SourceTree all = root.empty() ? SourceTree{} : vantrel::bench::load_source_tree(root, corpus.extension);
    std::vector<std::string> parsed;
    for (std::size_t i = 0; i < all.paths.size(); ++i) {
      if (!vantrel::ingest::content_skip_reason(all.contents[i])) parsed.push_back(all.paths[i]);
    }
    trees[which] = std::make_unique<SourceTree>(vantrel::bench::load_files(std::move(parsed)));
  }
  return *trees[which];
}

// Dispatches to the raw parser of the corpus's grammar, which the shared helpers take as a template argument.
template <typename Work>
auto with_grammar(Grammar grammar, Work work) {
  if (grammar == Grammar::Dart) return work.template operator()<Grammar::Dart>();
  if (grammar == Grammar::Julia) return work.template operator()<Grammar::Julia>();
  return work.template operator()<Grammar::R>();
}

bool skip_without_files(benchmark::State& state, std::size_t which, const SourceTree& tree) {
  if (!tree.paths.empty()) return false;
  const Corpus& corpus = kCorpora[which];
  state.SkipWithError((std::string("no ") + corpus.extension + " files under " + root_of(corpus) + " (set " +
                       corpus.variable + ")")
                          .c_str());
  return true;
}

void BM_RawParse(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  const SourceTree& tree = sources(which);
  if (skip_without_files(state, which, tree)) return;
  const auto threads = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::bench::parse_all(tree, kCorpora[which].grammar, threads));
  }
  vantrel::bench::set_rates(state, tree);
}

void BM_ParseText(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  const SourceTree& tree = sources(which);
  if (skip_without_files(state, which, tree)) return;
  const auto threads = static_cast<unsigned>(state.range(1));
  const std::unique_ptr<LanguageParser> parser = kCorpora[which].make_parser();
  const std::string root = root_of(kCorpora[which]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::bench::for_every_file<vantrel::bench::NoState>(
        tree.paths.size(), threads, [&](std::size_t i, vantrel::bench::NoState&) {
          return vantrel::bench::record_count(parser->parse_text(tree.paths[i], root, tree.contents[i]));
        }));
  }
  vantrel::bench::set_rates(state, tree);
}

void BM_InterleavedRatio(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  const SourceTree& tree = sources(which);
  if (skip_without_files(state, which, tree)) return;
  const std::unique_ptr<LanguageParser> parser = kCorpora[which].make_parser();
  const std::string root = root_of(kCorpora[which]);
  const auto threads = static_cast<unsigned>(state.range(1));
  with_grammar(kCorpora[which].grammar, [&]<Grammar kGrammar>() {
    vantrel::bench::interleaved_ratio<kGrammar>(state, tree, threads, [&](std::size_t i) {
      return parser->parse_text(tree.paths[i], root, tree.contents[i]);
    });
  });
}

// The trees are large: one pass per repetition, and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"corpus", "threads"})->ArgsProduct({{0, 1, 2}, {1, 8}});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_RawParse)->Apply(configure)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseText)->Apply(configure)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_InterleavedRatio)->Apply(configure);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter("BM_RawParse", {"BM_ParseText"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
