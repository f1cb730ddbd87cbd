/*
 * Both timed bodies first check that the tree has files, then parse texts already held in memory
 * and set the rates once the loop is over. The raw body hands the whole tree to parse_all, while
 * the extraction body drives one parser through for_every_file.
 */
#include "support/corpus_bench.hpp"

#include <cstdlib>

#include "support/parser_bench.hpp"
#include "support/raw_parse.hpp"

namespace vantrel::bench {

std::string corpus_root(const ParserCorpus& corpus) {
  const char* set = std::getenv(corpus.variable);
  return set != nullptr ? set : corpus.default_root;
}

// On true the caller has to return at once, since SkipWithError records the reason but does not
// leave the benchmark function.
bool skip_without_files(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree) {
  if (!tree.paths.empty()) return false;
  state.SkipWithError((std::string("no ") + corpus.extension + " files under " + corpus_root(corpus) + " (set " +
                       corpus.variable + ")")
                          .c_str());
  return true;
}

void run_raw_parse(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree, unsigned threads) {
  if (skip_without_files(state, corpus, tree)) return;
  for (auto _ : state) benchmark::DoNotOptimize(parse_all(tree, corpus.grammar, threads));
  set_rates(state, tree);
}

void run_parse_text(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree, unsigned threads) {
  if (skip_without_files(state, corpus, tree)) return;
  // Built once, outside the timed loop. All workers share this one parser, so parse_text runs
  // concurrently on it when threads is above 1.
  const std::unique_ptr<ingest::LanguageParser> parser = corpus.make_parser();
  const std::string root = corpus_root(corpus);
  for (auto _ : state) {
    benchmark::DoNotOptimize(for_every_file<NoState>(tree.paths.size(), threads, [&](std::size_t i, NoState&) {
      return record_count(parser->parse_text(tree.paths[i], root, tree.contents[i]));
    }));
  }
  set_rates(state, tree);
}

}  // namespace vantrel::bench
