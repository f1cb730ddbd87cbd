// The rows of a `cypher_query` answer as the graph MCP server keeps them: the callers of a hot function (an id
// and a name per row, 6,865 rows as the hottest function of the 1 M-function synthetic graph has) measured as
// they arrive (ValueRows), and put in the form a retained result holds them in (RowTexts) once the answer is
// on its way; that conversion runs on the worker that answered, so the next call it takes waits for it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "tools/value_rows.hpp"

namespace {

std::vector<std::vector<tessel::datatypes::Value>> caller_rows(std::int64_t count) {
  std::vector<std::vector<tessel::datatypes::Value>> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string id = "fn:" + std::to_string(i * 131 % 1000000);
    rows.push_back({tessel::datatypes::Value::string(id), tessel::datatypes::Value::string("function_" + id.substr(3))});
  }
  return rows;
}

void BM_MeasureRows(benchmark::State& state) {
  const auto rows = caller_rows(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = rows;
    state.ResumeTiming();
    std::optional<tessel::mcp::tools::ValueRows> values(std::in_place, std::move(copy));
    benchmark::DoNotOptimize(values->row_length(0));
    // The rows are let go after the answer, apart from measuring them.
    state.PauseTiming();
    values.reset();
    state.ResumeTiming();
  }
}

void BM_HeldForm(benchmark::State& state) {
  const tessel::mcp::tools::ValueRows values(caller_rows(state.range(0)));
  for (auto _ : state) {
    const auto held = values.retained_form();
    benchmark::DoNotOptimize(held->row_length(0));
  }
}

}  // namespace

BENCHMARK(BM_MeasureRows)->Arg(6865)->Arg(26600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeldForm)->Arg(6865)->Arg(26600)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
