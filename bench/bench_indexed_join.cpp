// A MATCH driven by 100,000 incoming rows, `UNWIND $keys AS k MATCH (f:Function {qualified_name: k})`, run
// with the indexed join (the label read once into a value table) and, interleaved iteration by iteration,
// matched row by row (the matcher scans the label for every row), so that the noise of a shared machine
// falls on both alike. The statement is planned as the engine plans it and its UNWIND run once; only the MATCH
// over the 100,000 rows is timed. The same by id shows the other side: the id index serves each row already, so
// no table is built and both forms should cost the same. The code graph is the generated one of the read
// benchmarks at a size where the row-by-row form stays measurable (2,000 functions), saved as a portable
// file and opened the way `vantrel query` opens it. Reported: the p50 of each form in milliseconds and the
// ratio row-by-row / indexed. VANTREL_BENCH_SCALE (default 1.0) scales the graph, not the 100,000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"

namespace {

using vantrel::bench::median;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace engine = tessel::graph::engine;

constexpr std::size_t kInputRows = 100'000;

vantrel::bench::CodeGraphShape join_graph_shape() {
  const double scale = vantrel::bench::bench_scale();
  const auto scaled = [scale](std::size_t n) { return std::max<std::size_t>(1, static_cast<std::size_t>(n * scale)); };
  vantrel::bench::CodeGraphShape shape;
  shape.functions = scaled(2'000);
  shape.files = scaled(200);
  shape.classes = scaled(300);
  shape.calls = scaled(8'000);
  shape.methods = scaled(1'200);
  return shape;
}

struct SavedGraph {
  engine::Graph graph;
  std::size_t functions = 0;
};

const SavedGraph& saved_graph() {
  static const SavedGraph opened = [] {
    const vantrel::bench::CodeGraphShape shape = join_graph_shape();
    engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::generate_code_graph(*graph, shape);
    return SavedGraph{vantrel::bench::save_and_open(std::move(graph), "bench_indexed_join"), shape.functions};
  }();
  return opened;
}

// The query's own values: every function's qualified name (or id) once, then again in a stride, up to the
// row count; a tenth of the keys name no function.
tessel::param::QueryParams keys_param(bool by_id) {
  const std::size_t functions = saved_graph().functions;
  Value::List keys;
  keys.reserve(kInputRows);
  for (std::size_t i = 0; i < kInputRows; ++i) {
    const std::size_t f = (i * 7919) % functions;
    if (i % 10 == 9) keys.push_back(Value::string("absent" + std::to_string(i)));
    else if (by_id) keys.push_back(Value::string("f" + std::to_string(f)));
    else keys.push_back(Value::string("pkg" + std::to_string(f % 1000) + ".fn_" + std::to_string(f)));
  }
  return {{"keys", Value::list(std::move(keys))}};
}

namespace cypher = tessel::graph::languages::cypher;

// The statement planned as the engine plans it, its UNWIND run once for the 100,000 rows, and then only its
// MATCH timed over copies of those rows, with the join and row by row in turn.
void run_both_forms(benchmark::State& state, const std::string& text, bool by_id) {
  const DirGraph& graph = *saved_graph().graph;
  const tessel::param::QueryParams keys = keys_param(by_id);
  cypher::statement::ExecuteOptions options;
  options.params = &keys;
  const auto planned = cypher::statement::plan_statement(graph, text, options, nullptr);
  if (!planned) {
    state.SkipWithError(planned.error().message().c_str());
    return;
  }
  const std::vector<cypher::PlanStep>& clauses = planned->plan->steps;
  const cypher::KeptMatch match = clauses.size() > 1 ? clauses[1].kept_required_match() : cypher::KeptMatch();
  if (!match) {
    state.SkipWithError("the plan has no MATCH after its UNWIND");
    return;
  }
  const auto ex = cypher::statement::statement_executor(graph, planned->params, options);
  const auto input = cypher::statement::run_clause_range(ex, clauses, 0, 1, {}, nullptr);
  if (!input) {
    state.SkipWithError(input.error().c_str());
    return;
  }
  std::vector<double> indexed;
  std::vector<double> row_by_row;
  for (auto _ : state) {
    std::size_t rows[2] = {0, 0};
    for (const auto join : {cypher::statement::RowJoin::Indexed, cypher::statement::RowJoin::RowByRow}) {
      cypher::executor::ResultSet copy = *input;
      const auto start = std::chrono::steady_clock::now();
      const auto matched =
          cypher::statement::execute_match(ex, *match, cypher::MatchHints{}, std::move(copy), {}, join);
      const double millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (!matched) {
        state.SkipWithError(matched.error().c_str());
        return;
      }
      const bool is_indexed = join == cypher::statement::RowJoin::Indexed;
      rows[is_indexed ? 0 : 1] = matched->rows.size();
      (is_indexed ? indexed : row_by_row).push_back(millis);
    }
    if (rows[0] != rows[1]) {
      state.SkipWithError("the indexed join and the row-by-row plan gave different row counts");
      return;
    }
    state.counters["input_rows"] = static_cast<double>(input->rows.size());
    state.counters["rows"] = static_cast<double>(rows[0]);
  }
  state.counters["indexed_p50_ms"] = median(indexed);
  state.counters["row_by_row_p50_ms"] = median(row_by_row);
  state.counters["row_by_row_over_indexed"] = median(row_by_row) / median(indexed);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("RowDrivenMatchByQualifiedName", [](benchmark::State& state) {
    run_both_forms(state, "UNWIND $keys AS k MATCH (f:Function {qualified_name: k}) RETURN f.id", false);
  })->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("RowDrivenMatchById", [](benchmark::State& state) {
    run_both_forms(state, "UNWIND $keys AS k MATCH (f:Function {id: k}) RETURN f.qualified_name", true);
  })->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
