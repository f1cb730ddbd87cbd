// Raw tree-sitter parse of a real source tree (the Python standard library) with the Python grammar, on one
// thread and on every core: the floor against which the build's parse stage is measured.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "parsers/grammar.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;

const SourceTree& python_stdlib() {
  static const SourceTree tree = vantrel::bench::load_source_tree("/usr/lib/python3.11", ".py");
  return tree;
}

// Parses every file once, spread over `threads` workers that each own one parser; returns the node count so
// that the work cannot be optimised away.
std::size_t parse_all(const SourceTree& tree, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> nodes{0};
  auto worker = [&] {
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
    ts_parser_set_language(parser.get(), vantrel::ingest::grammar_language(vantrel::ingest::Grammar::Python));
    std::size_t local = 0;
    for (std::size_t i = next++; i < tree.contents.size(); i = next++) {
      const std::string& text = tree.contents[i];
      TSTree* parsed = ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size()));
      local += ts_node_descendant_count(ts_tree_root_node(parsed));
      ts_tree_delete(parsed);
    }
    nodes += local;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  return nodes;
}

void BM_ParsePythonStdlib(benchmark::State& state) {
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) {
    state.SkipWithError("no .py files under /usr/lib/python3.11");
    return;
  }
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_all(tree, threads));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["files/s"] =
      benchmark::Counter(iterations * static_cast<double>(tree.paths.size()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(iterations * static_cast<double>(tree.total_bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(tree.paths.size());
}

BENCHMARK(BM_ParsePythonStdlib)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
