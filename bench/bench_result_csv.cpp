// CSV rendering of a large query result: 1,000,000 Function nodes loaded through the node batch road, saved
// and opened again as `vantrel query` opens it, then one statement whose result holds a row per function
// with strings that need no quoting, strings that do (a comma and double quotes), integers and a list. The
// result is computed once; each iteration renders it to CSV text and the run reports MB/s of CSV written.
// The baseline in the same run copies the finished text of the same size, the floor any renderer pays for
// writing its output. VANTREL_BENCH_SCALE (default 1.0) scales the node count, for quick runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/languages/cypher/statement/result_csv.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"

namespace {

using tessel::graph::dir_graph::DirGraph;
namespace cypher = tessel::graph::languages::cypher::statement;

constexpr const char* kStatement =
    "MATCH (f:Function) RETURN f.id AS id, f.qualified_name AS qualified_name, f.lines AS lines, "
    "f.file_path AS file_path, f.name + ', \"called\"' AS quoted, [f.lines, f.complexity] AS pair";

const cypher::CypherResult& function_rows() {
  static const cypher::CypherResult result = [] {
    vantrel::bench::CodeGraphShape shape;
    shape.functions = std::max<std::size_t>(1, static_cast<std::size_t>(1'000'000 * vantrel::bench::bench_scale()));
    shape.files = 1;
    shape.classes = 1;
    shape.calls = 1;
    shape.methods = 1;
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::generate_code_graph(*built, shape);
    const tessel::graph::engine::Graph graph = vantrel::bench::save_and_open(std::move(built), "bench_result_csv");
    tessel::graph::engine::Engine engine;
    // A million-row result is the point here, so the per-statement memory ceiling is raised past it.
    cypher::ExecuteOptions options;
    options.max_materialised_bytes = std::uint64_t{8} << 30;
    auto rows = engine.query(*graph, kStatement, options);
    if (!rows) {
      std::fprintf(stderr, "%s\n", rows.error().message().c_str());
      std::abort();
    }
    std::fprintf(stderr, "result: %zu rows\n", rows->rows.size());
    return std::move(*rows);
  }();
  return result;
}

void BM_ResultToCsv(benchmark::State& state) {
  const cypher::CypherResult& result = function_rows();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string csv = cypher::result_to_csv(result);
    bytes += csv.size();
    benchmark::DoNotOptimize(csv.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["rows"] = static_cast<double>(result.rows.size());
}

void BM_CopyOfTheSameText(benchmark::State& state) {
  const std::string csv = cypher::result_to_csv(function_rows());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string copy(csv);
    bytes += copy.size();
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_CopyOfTheSameText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultToCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
