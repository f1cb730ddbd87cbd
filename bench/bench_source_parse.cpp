// The build's parse stage on a real tree (the Python standard library): the source walk, grouping, the parser
// pool, the Python parser of the language table and the merge. It is compared with the raw tree-sitter parse of
// the same files, already in memory, on as many threads as the parser pool has; the ratio printed at the end is
// the share of the raw parse rate that the whole stage keeps.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

#include "builder/parse_source_tree.hpp"
#include "builder/shared/source_walk.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "parsers/registry/language_table.hpp"
#include "support/raw_parse.hpp"
#include "support/source_tree.hpp"

namespace {

using namespace vantrel::ingest;

const std::filesystem::path kTree = "/usr/lib/python3.11";

// The Python files the source walk finds, so that both benchmarks see the same files.
const vantrel::bench::SourceTree& walked_python_files() {
  static const vantrel::bench::SourceTree tree = [] {
    std::vector<std::string> paths;
    DirectoryWalk walk = source_walk(kTree);
    while (std::optional<WalkEntry> entry = walk.next()) {
      if (entry->type == EntryType::regular && language_of_path(entry->path.native()) == "python") {
        paths.push_back(entry->path.string());
      }
    }
    return vantrel::bench::load_files(std::move(paths));
  }();
  return tree;
}

void set_rates(benchmark::State& state, std::size_t files) {
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * files), benchmark::Counter::kIsRate);
  state.counters["files"] = static_cast<double>(files);
}

void BM_RawParseSameFiles(benchmark::State& state) {
  const auto& tree = walked_python_files();
  if (tree.paths.empty()) return state.SkipWithError("no Python files under /usr/lib/python3.11");
  for (auto _ : state) benchmark::DoNotOptimize(vantrel::bench::parse_all_python(tree, tessel::graph::parallel::available_parallelism()));
  set_rates(state, tree.paths.size());
}

void BM_WalkAndParseStage(benchmark::State& state) {
  const std::filesystem::path roots[] = {kTree};
  std::size_t files = 0;
  for (auto _ : state) {
    ParseResult result = parse_source_tree(roots, kTree, false, std::nullopt);
    files = result.files.size();
    benchmark::DoNotOptimize(result);
  }
  if (files == 0) return state.SkipWithError("no Python files under /usr/lib/python3.11");
  set_rates(state, files);
}

BENCHMARK(BM_RawParseSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WalkAndParseStage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the stage's files/s as a share of the raw parse's after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto found = run.counters.find("files/s");
      if (found != run.counters.end()) rates_[run.run_name.function_name] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto raw = rates_.find("BM_RawParseSameFiles");
    const auto stage = rates_.find("BM_WalkAndParseStage");
    if (raw != rates_.end() && stage != rates_.end() && raw->second > 0) {
      std::cout << "walk+parse stage / raw parse (files/s, " << tessel::graph::parallel::available_parallelism()
                << " threads): " << stage->second / raw->second << "\n";
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
