// The C, C++, Java, PHP, Swift and C# parsers on real trees: the full extraction of every file (file record,
// functions with call sites and metrics, types with fields and relations, constants, imports) against the raw
// tree-sitter parse of the same texts, both from memory, on 1 and 8 threads. The first argument picks the
// corpus:
//   0  C:     the kernel's user-space headers, /usr/include/linux (*.h)           VANTREL_BENCH_C_ROOT
//   1  C++:   the C++ standard library's implementation headers (*.h)            VANTREL_BENCH_CPP_ROOT
//   2  Java:  JDK sources unpacked from the openjdk-17-source archive (*.java)   VANTREL_BENCH_JAVA_ROOT
//   3  PHP:   the PHP sources Debian packages install, /usr/share/php (*.php)    VANTREL_BENCH_PHP_ROOT
//   4  Swift: no Debian package ships Swift sources; set a tree                 VANTREL_BENCH_SWIFT_ROOT
//   5  C#:    C# sources that npm packages ship, /usr/lib/node_modules (*.cs)   VANTREL_BENCH_CSHARP_ROOT
// (bench/scripts/cpp_java_vs_parse.sh unpacks the JDK sources and sets the Java root). Files the parser records
// as generated or minified are left out, since it does not parse them. The ratios printed at the end are each
// extraction's median time over the raw parse's at the same corpus and width; BM_InterleavedRatio times both
// back to back file by file, which load from other processes skews less.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "parsers/cpp/cpp_parser.hpp"
#include "parsers/csharp/csharp_parser.hpp"
#include "parsers/java/java_parser.hpp"
#include "parsers/php/php_parser.hpp"
#include "parsers/swift/swift_parser.hpp"
#include "parsers/shared/annotations.hpp"
#include "support/corpus_bench.hpp"
#include "support/parser_bench.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::ParserCorpus;
using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::LanguageParser;

const std::array<ParserCorpus, 6> kCorpora = {{
    {"VANTREL_BENCH_C_ROOT", "/usr/include/linux", ".h", Grammar::C, vantrel::ingest::cpp::make_c_parser},
    {"VANTREL_BENCH_CPP_ROOT", "/usr/include/c++/12/bits", ".h", Grammar::Cpp, vantrel::ingest::cpp::make_cpp_parser},
    {"VANTREL_BENCH_JAVA_ROOT", "", ".java", Grammar::Java, vantrel::ingest::java::make_java_parser},
    {"VANTREL_BENCH_PHP_ROOT", "/usr/share/php", ".php", Grammar::Php, vantrel::ingest::php::make_php_parser},
    {"VANTREL_BENCH_SWIFT_ROOT", "", ".swift", Grammar::Swift, vantrel::ingest::swift::make_swift_parser},
    {"VANTREL_BENCH_CSHARP_ROOT", "/usr/lib/node_modules", ".cs", Grammar::CSharp,
     vantrel::ingest::csharp::make_csharp_parser},
}};

const SourceTree& sources(std::size_t which) {
  static std::array<std::unique_ptr<SourceTree>, kCorpora.size()> trees;
  if (!trees[which]) {
    const ParserCorpus& corpus = kCorpora[which];
    const std::string root = vantrel::bench::corpus_root(corpus);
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
  if (grammar == Grammar::C) return work.template operator()<Grammar::C>();
  if (grammar == Grammar::Cpp) return work.template operator()<Grammar::Cpp>();
  if (grammar == Grammar::Java) return work.template operator()<Grammar::Java>();
  if (grammar == Grammar::Php) return work.template operator()<Grammar::Php>();
  if (grammar == Grammar::Swift) return work.template operator()<Grammar::Swift>();
  return work.template operator()<Grammar::CSharp>();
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
  with_grammar(kCorpora[which].grammar, [&]<Grammar kGrammar>() {
    vantrel::bench::interleaved_ratio<kGrammar>(state, tree, threads, [&](std::size_t i) {
      return parser->parse_text(tree.paths[i], root, tree.contents[i]);
    });
  });
}

// The trees are large: one pass per repetition, and the ratios use the medians.
void configure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"corpus", "threads"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 8}});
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
