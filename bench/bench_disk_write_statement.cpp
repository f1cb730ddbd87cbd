// The cost of one small write statement on a large graph, held in memory and in disk mode: a statement
// must be able to roll back, and on a disk graph its writes go to a copy of the storage the statement's undo
// keeps, so the statement pays for whatever that copy costs. BM_WriteStatement/<mode> (0 memory, 1 disk)
// runs 20 single-node CREATE statements on the generated code graph (VANTREL_BENCH_SCALE shrinks it) and
// reports the mean `statement_ms`, with `rss_growth_mib` over the run. Compare the modes within one run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "graph/dir_graph/disk_mode.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/code_graph_generator.hpp"
#include "support/process_memory.hpp"

namespace {

namespace fs = std::filesystem;
using tessel::graph::dir_graph::DirGraph;
using Clock = std::chrono::steady_clock;

constexpr int kStatements = 20;

void BM_WriteStatement(benchmark::State& state) {
  const bool disk = state.range(0) == 1;
  const fs::path root = fs::temp_directory_path() / ("bench_disk_write_statement_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto graph = std::make_unique<DirGraph>(DirGraph::new_empty());
  vantrel::bench::generate_code_graph(*graph, vantrel::bench::scaled_code_graph_shape());
  if (disk) {
    auto copy = tessel::graph::dir_graph::disk_mode_copy(*graph, root, tessel::graph::storage::disk::ExistingRoot::refuse);
    if (!copy) {
      state.SkipWithError(copy.error().c_str());
      return;
    }
    graph = std::make_unique<DirGraph>(std::move(*copy));
  }
  double statement_ms = 0;
  const double rss_before = vantrel::bench::process_status_mib("VmRSS");
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kStatements; ++i) {
      const std::string text = "CREATE (:Function {id: 'new" + std::to_string(i) + "', name: 'n'})";
      auto done = tessel::graph::languages::cypher::write::execute_mut(*graph, text, {});
      if (!done) {
        state.SkipWithError(done.error().message().c_str());
        break;
      }
    }
    statement_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kStatements;
  }
  state.counters["statement_ms"] = statement_ms;
  state.counters["rss_growth_mib"] = vantrel::bench::process_status_mib("VmRSS") - rss_before;
  fs::remove_all(root);
}

BENCHMARK(BM_WriteStatement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
