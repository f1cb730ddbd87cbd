// Raw tree-sitter parse of a real source tree (the Python standard library) with the Python grammar, on one
// thread and on every core: the floor against which the build's parse stage is measured.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "graph/parallel/available_parallelism.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using vantrel::bench::SourceTree;

const SourceTree& python_stdlib() {
  static const SourceTree tree = vantrel::bench::load_source_tree("/usr/lib/python3.11", ".py");
  return tree;
}

void BM_ParsePythonStdlib(benchmark::State& state) {
  const SourceTree& tree = python_stdlib();
  if (tree.paths.empty()) {
    state.SkipWithError("no .py files under /usr/lib/python3.11");
    return;
  }
  const unsigned threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vantrel::bench::parse_all_python(tree, threads));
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
    ->Arg(static_cast<int>(tessel::graph::parallel::available_parallelism()))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
