// The read side of the Cypher executor: a WHERE predicate evaluated per row (time and heap allocations per
// row), a grouped count over 1,000,000 rows in 1,000 groups (materialised and streaming), and the top 20 of
// 1,000,000 rows by the bounded heap against std::partial_sort of the same keys with the same comparator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/executor/operators/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/planner/streaming_aggregate.hpp"
#include "support/allocation_counter.hpp"

namespace {

namespace cypher = tessel::graph::languages::cypher;
namespace executor = cypher::executor;
using tessel::datatypes::PropMap;
using tessel::datatypes::Value;

cypher::CypherQuery parsed(const std::string& text) {
  auto q = cypher::parse_statement(text);
  if (!q) std::abort();
  return std::move(*q);
}

// The predicate of `WITH ... WHERE <condition>`: the parser keeps a WITH's WHERE on the clause.
cypher::Predicate where_predicate(const std::string& condition) {
  const cypher::CypherQuery q = parsed("WITH 1 AS one WHERE " + condition + " RETURN one");
  return q.clauses.front().as<cypher::WithClause>()->where_clause->predicate;
}

void report_allocations(benchmark::State& state, std::uint64_t allocations) {
  state.counters["allocs/row"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

// Evaluates the predicate over the rows in turn, one row per iteration.
void run_predicate(benchmark::State& state, const executor::CypherExecutor& ex, const cypher::Predicate& predicate,
                   const std::vector<executor::ResultRow>& rows) {
  std::size_t i = 0;
  std::uint64_t kept = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    const auto truth = executor::expression::evaluate_predicate(ex, predicate, rows[i++ % rows.size()]);
    kept += truth && *truth == true;
  }
  benchmark::DoNotOptimize(kept);
  report_allocations(state, counter.allocations());
}

// MATCH (n:Function) WHERE n.lines > 40 AND n.name STARTS WITH 'parse' over nodes of a small graph.
void BM_WherePredicatePerRow(benchmark::State& state) {
  auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
  std::vector<std::uint32_t> nodes;
  for (int i = 0; i < 4096; ++i) {
    nodes.push_back(tessel::graph::dir_graph::graph_add_node(
        graph, Value::int64(i), Value::string("fn_" + std::to_string(i)), "Function",
        PropMap::from_entries({{"lines", Value::int64(i % 97)},
                               {"name", Value::string((i % 3 ? "parse_" : "emit_") + std::to_string(i))}})));
  }
  const cypher::Predicate predicate = where_predicate("n.lines > 40 AND n.name STARTS WITH 'parse'");
  executor::CypherExecutor ex;
  ex.graph = &graph;
  std::vector<executor::ResultRow> rows(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) rows[i].bind_node("n", nodes[i]);
  run_predicate(state, ex, predicate, rows);
}
BENCHMARK(BM_WherePredicatePerRow);

// The same predicate over projected values (a row after WITH), without graph reads.
void BM_WherePredicateOnProjectedRow(benchmark::State& state) {
  const cypher::Predicate predicate = where_predicate("lines > 40 AND name STARTS WITH 'parse'");
  executor::CypherExecutor ex;
  std::vector<executor::ResultRow> rows(4096);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].bind_value("lines", Value::int64(static_cast<std::int64_t>(i % 97)));
    rows[i].bind_value("name", Value::string((i % 3 ? "parse_" : "emit_") + std::to_string(i)));
  }
  run_predicate(state, ex, predicate, rows);
}
BENCHMARK(BM_WherePredicateOnProjectedRow);

constexpr std::size_t kRows = 1'000'000;

executor::ResultSet grouped_input() {
  executor::ResultSet input;
  input.rows.resize(kRows);
  for (std::size_t i = 0; i < kRows; ++i) input.rows[i].bind_value("k", Value::int64(static_cast<std::int64_t>(i * 7919 % 1000)));
  return input;
}

void BM_GroupedCountMaterialized(benchmark::State& state) {
  const executor::ResultSet input = grouped_input();
  const cypher::CypherQuery q = parsed("RETURN k, count(*) AS c");
  const cypher::ReturnClause& clause = *q.clauses.front().as<cypher::ReturnClause>();
  executor::CypherExecutor ex;
  for (auto _ : state) {
    state.PauseTiming();
    executor::ResultSet copy = input;
    state.ResumeTiming();
    auto out = executor::projection::execute_return(ex, clause, std::nullopt, std::move(copy), {});
    if (!out || out->rows.size() != 1000) state.SkipWithError("wrong group count");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_GroupedCountMaterialized)->Unit(benchmark::kMillisecond);

void BM_GroupedCountStreaming(benchmark::State& state) {
  const executor::ResultSet input = grouped_input();
  const std::vector<cypher::PlanStep> steps = cypher::steps_of_clauses(parsed("RETURN k, count(*) AS c").clauses);
  // Decided once, as the planner decides it for a cached plan; every run fills it in from the steps.
  const auto shape = cypher::planner::streaming_aggregate_of(steps);
  if (!shape) {
    state.SkipWithError("not streamed");
    return;
  }
  executor::CypherExecutor ex;
  for (auto _ : state) {
    auto plan = executor::stream::streaming_aggregate_run(*shape, steps);
    if (!plan) {
      state.SkipWithError("not streamed");
      return;
    }
    std::size_t next = 0;
    auto out = executor::stream::execute_streaming_aggregate(
        ex, std::move(*plan), [&]() -> executor::Outcome<const executor::ResultRow*> {
          if (next == input.rows.size()) return static_cast<const executor::ResultRow*>(nullptr);
          return &input.rows[next++];
        });
    if (!out || out->result.rows.size() != 1000) state.SkipWithError("wrong group count");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_GroupedCountStreaming)->Unit(benchmark::kMillisecond);

// One sort key per row, integers and floats mixed, as ORDER BY score DESC LIMIT 20 sees them.
std::vector<std::vector<Value>> top_k_keys() {
  std::mt19937_64 rng(11);
  std::vector<std::vector<Value>> keys(kRows);
  for (auto& k : keys) {
    const std::uint64_t r = rng();
    k.push_back(r & 1 ? Value::int64(static_cast<std::int64_t>(r >> 40)) : Value::float64(static_cast<double>(r >> 41) + 0.5));
  }
  return keys;
}

const std::vector<executor::ordering::SortKeySpec> kSpecs = {{false, false}};

void BM_TopK20Heap(benchmark::State& state) {
  const auto keys = top_k_keys();
  for (auto _ : state) {
    executor::ordering::TopKHeap heap(kSpecs, 20);
    for (std::uint64_t r = 0; r < kRows; ++r) executor::ordering::top_k_heap_insert(heap, keys[r], r, r);
    auto out = executor::ordering::top_k_sorted_output(std::move(heap.entries), kSpecs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_TopK20Heap)->Unit(benchmark::kMillisecond);

// The baseline: the row positions partially sorted by the same comparator and the same tie-break.
void BM_TopK20PartialSort(benchmark::State& state) {
  const auto keys = top_k_keys();
  std::vector<std::uint64_t> order(kRows);
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), 0);
    std::partial_sort(order.begin(), order.begin() + 20, order.end(), [&](std::uint64_t a, std::uint64_t b) {
      const auto c = executor::ordering::compare_sort_keys(keys[a], keys[b], kSpecs);
      return c != 0 ? c < 0 : a < b;
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_TopK20PartialSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
