// The HTML and CSS parsers on real trees: the full extraction of every file (file record, element or selector
// records, custom properties, imports; for HTML also the JavaScript parse of every inline script) against the
// raw tree-sitter parse of the same texts, both from memory, on 1 and 8 threads. The first argument picks the
// corpus:
//   0  HTML: the documentation pages of libxslt1-dev (*.html)   VANTREL_BENCH_HTML_ROOT
//   1  CSS:  the style sheets of docutils-common (*.css)        VANTREL_BENCH_CSS_ROOT
// The raw parse of an HTML page does not include its inline scripts, so the HTML ratio also holds what those
// scripts cost. The ratios printed at the end are each extraction's median time over the raw parse's at the same
// corpus and width; BM_InterleavedRatio times both back to back file by file. AGC assembly has no grammar and so
// no raw parse to compare with.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "parsers/css/css_parser.hpp"
#include "parsers/html/html_parser.hpp"
#include "support/corpus_bench.hpp"
#include "support/parser_bench.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::ParserCorpus;
using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::LanguageParser;

const std::array<ParserCorpus, 2> kCorpora = {{
    {"VANTREL_BENCH_HTML_ROOT", "/usr/share/doc/libxslt1-dev", ".html", Grammar::Html,
     vantrel::ingest::html::make_html_parser},
    {"VANTREL_BENCH_CSS_ROOT", "/usr/share/docutils/writers", ".css", Grammar::Css,
     vantrel::ingest::css::make_css_parser},
}};

const SourceTree& sources(std::size_t which) {
  static std::array<std::unique_ptr<SourceTree>, kCorpora.size()> trees;
  if (!trees[which]) {
    const ParserCorpus& corpus = kCorpora[which];
    trees[which] =
        std::make_unique<SourceTree>(vantrel::bench::load_source_tree(vantrel::bench::corpus_root(corpus),
                                                                      corpus.extension));
  }
  return *trees[which];
}

void BM_RawParse(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  vantrel::bench::run_raw_parse(state, kCorpora[which], sources(which), static_cast<unsigned>(state.range(1)));
}

void BM_ParseText(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  vantrel::bench::run_parse_text(state, kCorpora[which], sources(which), static_cast<unsigned>(state.range(1)));
}

void BM_InterleavedRatio(benchmark::State& state) {
  const auto which = static_cast<std::size_t>(state.range(0));
  const SourceTree& tree = sources(which);
  if (vantrel::bench::skip_without_files(state, kCorpora[which], tree)) return;
  const std::unique_ptr<LanguageParser> parser = kCorpora[which].make_parser();
  const std::string root = vantrel::bench::corpus_root(kCorpora[which]);
  const auto threads = static_cast<unsigned>(state.range(1));
  const auto extract = [&](std::size_t i) { return parser->parse_text(tree.paths[i], root, tree.contents[i]); };
  if (kCorpora[which].grammar == Grammar::Html) {
    vantrel::bench::interleaved_ratio<Grammar::Html>(state, tree, threads, extract);
  } else {
    vantrel::bench::interleaved_ratio<Grammar::Css>(state, tree, threads, extract);
  }
}

void configure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"corpus", "threads"})->ArgsProduct({{0, 1}, {1, 8}});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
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
