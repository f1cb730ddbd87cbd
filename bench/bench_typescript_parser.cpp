// The TypeScript/JavaScript parser on real code (the npm packages of the corpus in tests/corpus/typescript,
// installed by scripts/setup): the full extraction of every file (file record, functions with call sites and
// metrics, classes, interfaces, fields, constants, nested declarations) against the raw tree-sitter parse of
// the same texts with the same grammars, both from memory, on 1 and 8 threads. Files the parser skips as
// generated or minified are left out of both, so that the raw parse is not charged for texts the extraction
// never parses. The ratio printed at the end is the extraction's median time over the raw parse's at the same
// width: what walking the tree and building the records costs on top of parsing.
//
// The corpus is found next to the build tree (../../tests/corpus/typescript/node_modules from this program),
// or wherever VANTREL_TS_CORPUS points.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "parsers/grammar.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/typescript/typescript_file_facts.hpp"
#include "parsers/typescript/typescript_parser.hpp"
#include "support/parser_bench.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::for_every_file;
using vantrel::bench::NoState;
using vantrel::bench::record_count;
using vantrel::bench::set_rates;
using vantrel::bench::SourceTree;
using vantrel::ingest::Grammar;
using vantrel::ingest::ParseResult;
using vantrel::ingest::typescript::TypeScriptParser;

std::filesystem::path corpus_root() {
  if (const char* set = std::getenv("VANTREL_TS_CORPUS")) return set;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path().parent_path().parent_path() / "tests" / "corpus" / "typescript" / "node_modules";
}

bool is_script(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".ts" || extension == ".tsx" || extension == ".js" || extension == ".jsx" ||
         extension == ".mjs";
}

bool is_typescript(const std::string& path) { return path.ends_with(".ts") || path.ends_with(".tsx"); }

// The script files of the corpus packages (the compiler package itself excepted), in path order, without the
// ones the parser skips.
const SourceTree& corpus() {
  static const SourceTree tree = [] {
    std::vector<std::string> paths;
    const std::filesystem::path root = corpus_root();
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "typescript" && it.depth() == 0) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && is_script(it->path())) paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    SourceTree all = vantrel::bench::load_files(std::move(paths));
    SourceTree kept;
    for (std::size_t i = 0; i < all.paths.size(); ++i) {
      if (vantrel::ingest::content_skip_reason(all.contents[i])) continue;
      kept.total_bytes += all.contents[i].size();
      kept.paths.push_back(std::move(all.paths[i]));
      kept.contents.push_back(std::move(all.contents[i]));
    }
    return kept;
  }();
  return tree;
}

// One raw parser per grammar, as the extraction's threads own them.
struct RawParsers {
  using Parser = std::unique_ptr<TSParser, decltype(&ts_parser_delete)>;
  Parser typescript{ts_parser_new(), ts_parser_delete};
  Parser tsx{ts_parser_new(), ts_parser_delete};
  Parser javascript{ts_parser_new(), ts_parser_delete};
  RawParsers() {
    ts_parser_set_language(typescript.get(), vantrel::ingest::grammar_language(Grammar::TypeScript));
    ts_parser_set_language(tsx.get(), vantrel::ingest::grammar_language(Grammar::Tsx));
    ts_parser_set_language(javascript.get(), vantrel::ingest::grammar_language(Grammar::JavaScript));
  }
  TSParser* for_path(const std::string& path) {
    const Grammar grammar =
        vantrel::ingest::typescript::typescript_grammar_for(is_typescript(path) ? "typescript" : "javascript", path);
    return grammar == Grammar::Tsx ? tsx.get() : grammar == Grammar::TypeScript ? typescript.get() : javascript.get();
  }
  std::size_t parse(const std::string& path, const std::string& text) {
    TSTree* tree =
        ts_parser_parse_string(for_path(path), nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    const std::size_t nodes = ts_node_descendant_count(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    return nodes;
  }
};

struct Parsers {
  TypeScriptParser typescript{"typescript"};
  TypeScriptParser javascript{"javascript"};
  const TypeScriptParser& for_path(const std::string& path) const {
    return is_typescript(path) ? typescript : javascript;
  }
};

void BM_RawParse(benchmark::State& state) {
  const SourceTree& tree = corpus();
  if (tree.paths.empty()) return state.SkipWithError("no corpus: run scripts/setup or set VANTREL_TS_CORPUS");
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(for_every_file<RawParsers>(tree.paths.size(), threads, [&](std::size_t i, RawParsers& p) {
      return p.parse(tree.paths[i], tree.contents[i]);
    }));
  }
  set_rates(state, tree);
}

void BM_TypeScriptParseText(benchmark::State& state) {
  const SourceTree& tree = corpus();
  if (tree.paths.empty()) return state.SkipWithError("no corpus: run scripts/setup or set VANTREL_TS_CORPUS");
  const auto threads = static_cast<unsigned>(state.range(0));
  const Parsers parsers;
  const std::filesystem::path root = corpus_root();
  for (auto _ : state) {
    benchmark::DoNotOptimize(for_every_file<NoState>(tree.paths.size(), threads, [&](std::size_t i, NoState&) {
      return record_count(parsers.for_path(tree.paths[i]).parse_text(tree.paths[i], root, tree.contents[i]));
    }));
  }
  set_rates(state, tree);
}

// The raw parse and the full extraction of each file timed back to back on the same thread, summed over the
// corpus: a ratio that load from other processes skews far less than two separate runs do.
void BM_InterleavedRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SourceTree& tree = corpus();
  if (tree.paths.empty()) return state.SkipWithError("no corpus: run scripts/setup or set VANTREL_TS_CORPUS");
  const auto threads = static_cast<unsigned>(state.range(0));
  const Parsers parsers;
  const std::filesystem::path root = corpus_root();
  std::atomic<std::int64_t> raw_ns{0};
  std::atomic<std::int64_t> full_ns{0};
  for (auto _ : state) {
    for_every_file<RawParsers>(tree.paths.size(), threads, [&](std::size_t i, RawParsers& p) {
      const std::string& text = tree.contents[i];
      std::size_t records = 0;
      const auto raw = [&] {
        const auto start = Clock::now();
        records += p.parse(tree.paths[i], text) > 0 ? 0 : 1;
        raw_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
      };
      const auto full = [&] {
        const auto start = Clock::now();
        records += record_count(parsers.for_path(tree.paths[i]).parse_text(tree.paths[i], root, text));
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
BENCHMARK(BM_TypeScriptParseText)->Apply(configure);
BENCHMARK(BM_InterleavedRatio)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RatioReporter reporter("BM_RawParse", {"BM_TypeScriptParseText"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
