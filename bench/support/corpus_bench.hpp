#pragma once

// The benchmark bodies of a language parser over one corpus of real files: the raw tree-sitter parse and the
// parser's full extraction, both from memory, each over every file of the corpus on a given number of threads.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "parsers/grammar.hpp"
#include "parsers/mod/language_parser.hpp"
#include "support/source_tree.hpp"

namespace vantrel::bench {

// Where a corpus lies (an environment variable overrides the default root), which files it takes, and the
// grammar and parser it is read with.
struct ParserCorpus {
  const char* variable;
  const char* default_root;
  const char* extension;
  ingest::Grammar grammar;
  std::unique_ptr<ingest::LanguageParser> (*make_parser)();
};

std::string corpus_root(const ParserCorpus& corpus);

// Marks the benchmark skipped, naming the variable to set, when the corpus holds no file; returns whether it did.
bool skip_without_files(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree);

void run_raw_parse(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree, unsigned threads);

void run_parse_text(benchmark::State& state, const ParserCorpus& corpus, const SourceTree& tree, unsigned threads);

}  // namespace vantrel::bench
