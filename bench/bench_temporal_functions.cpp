// The temporal functions per row: date(text) parsing and duration.between of two datetimes, each against the
// plain read of the same projected value in the same run (the baseline), with heap allocations per row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "support/allocation_counter.hpp"

namespace {

namespace cypher = tessel::graph::languages::cypher;
namespace executor = cypher::executor;
using tessel::datatypes::Value;

// Parses the text as the single item of a RETURN and hands back a copy of that item's expression,
// which outlives the statement `q`. A text that does not parse aborts the run.
cypher::Expression returned(const std::string& text) {
  auto q = cypher::parse_statement("RETURN " + text);
  if (!q) std::abort();
  return q->clauses.back().as<cypher::ReturnClause>()->items.front().expression;
}

// Rows carrying a date text and two datetimes a few days apart, as a WITH would project them.
std::vector<executor::ResultRow> rows_of_dates() {
  std::vector<executor::ResultRow> rows(4096);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Days stop at 28, so each date exists in every month and the unchecked dereference of
    // `date_from_ymd` below holds. Row 100 gets 2000-05-17.
    const int year = 1900 + static_cast<int>(i % 200), month = 1 + static_cast<int>(i % 12), day = 1 + static_cast<int>(i % 28);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    rows[i].bind_value("text", Value::string(text));
    tessel::datatypes::ZonedDateTime a{};
    a.utc.date = *tessel::datatypes::date_from_ymd(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day));
    // Kept under 86,400 so the seconds stay within one day; the product first wraps at row 2336,
    // to 32.
    a.utc.secs = static_cast<std::uint32_t>(i * 37 % 86'400);
    tessel::datatypes::ZonedDateTime b = a;
    // Only the day count moves, by 0 to 89 days: row 100 gets a `b` ten days after `a`, and every
    // 90th row has the two equal.
    b.utc.date.days += static_cast<std::int32_t>(i % 90);
    rows[i].bind_value("a", Value::zoned(a));
    rows[i].bind_value("b", Value::zoned(b));
  }
  return rows;
}

// The text may name only `text`, `a` and `b`, the names the rows bind. Parsing happens once,
// before the loop, so the timing covers evaluation alone.
void run(benchmark::State& state, const std::string& text) {
  executor::CypherExecutor ex;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  const cypher::Expression expression = returned(text);
  const std::vector<executor::ResultRow> rows = rows_of_dates();
  std::size_t i = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    // One row per iteration, starting over after 4096, which is why the average over iterations
    // below is a figure per row.
    auto v = executor::expression::evaluate_expression(ex, expression, rows[i++ % rows.size()]);
    benchmark::DoNotOptimize(v);
  }
  state.counters["allocs/row"] =
      benchmark::Counter(static_cast<double>(counter.allocations()), benchmark::Counter::kAvgIterations);
}

void BM_ReadTextBaseline(benchmark::State& state) { run(state, "text"); }
void BM_DateOfText(benchmark::State& state) { run(state, "date(text)"); }
void BM_ReadDatetimeBaseline(benchmark::State& state) { run(state, "b"); }
void BM_DurationBetween(benchmark::State& state) { run(state, "duration.between(a, b)"); }

BENCHMARK(BM_ReadTextBaseline);
BENCHMARK(BM_DateOfText);
BENCHMARK(BM_ReadDatetimeBaseline);
BENCHMARK(BM_DurationBetween);

}  // namespace

BENCHMARK_MAIN();
