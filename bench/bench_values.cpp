// Value comparison, hashing and map copies: the hot paths of sorting, grouping and result rows. Each
// benchmark reports heap allocations per operation ("allocs/op"); compare, hash and map copy must stay at 0.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;

// Values of one shape with distinct payloads, so that comparisons walk real data.
std::vector<Value> sample(const std::string& shape, std::size_t n) {
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::int64_t>(i * 7919 % n);
    if (shape == "int") out.push_back(Value::int64(k));
    if (shape == "float") out.push_back(Value::float64(static_cast<double>(k) / 3.0));
    if (shape == "string") out.push_back(Value::string("module.path.function_name_" + std::to_string(k)));
    if (shape == "list") out.push_back(Value::list({Value::int64(k % 5), Value::string("x" + std::to_string(k))}));
    if (shape == "map") {
      out.push_back(Value::map(PropMap::from_entries({{"file", Value::string("src/lib_" + std::to_string(k % 9) + ".rs")},
                                                      {"line", Value::int64(k)},
                                                      {"name", Value::string("fn_" + std::to_string(k))}})));
    }
  }
  return out;
}

const char* kShapes[] = {"int", "float", "string", "list", "map"};

void report_allocations(benchmark::State& state, std::uint64_t allocations) {
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

template <typename Op>
void run_pairs(benchmark::State& state, Op op) {
  const auto values = sample(kShapes[state.range(0)], 1024);
  state.SetLabel(kShapes[state.range(0)]);
  std::size_t i = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(values[i & 1023], values[(i + 1) & 1023]));
    ++i;
  }
  report_allocations(state, counter.allocations());
}

void BM_ValueCmp(benchmark::State& state) {
  run_pairs(state, [](const Value& a, const Value& b) { return a.cmp(b) < 0; });
}
void BM_ValueEq(benchmark::State& state) {
  run_pairs(state, [](const Value& a, const Value& b) { return a.eq(b); });
}
void BM_CypherOrderCmp(benchmark::State& state) {
  run_pairs(state, [](const Value& a, const Value& b) { return tessel::datatypes::cypher_order_cmp(a, b) < 0; });
}
void BM_HashFx(benchmark::State& state) {
  run_pairs(state, [](const Value& a, const Value&) { return tessel::datatypes::value_hash_fx(a); });
}
void BM_HashSip(benchmark::State& state) {
  run_pairs(state, [](const Value& a, const Value&) { return tessel::datatypes::value_hash_sip(a); });
}

// Copying a value as a result row does. A Map copy is one reference-count increment; the String copy is the
// baseline of the same run (texts beyond the inline buffer allocate).
void BM_ValueCopy(benchmark::State& state) {
  const char* shape = state.range(0) == 0 ? "map" : "string";
  const auto values = sample(shape, 1024);
  state.SetLabel(shape);
  std::size_t i = 0;
  vantrel::bench::AllocationCounter counter;
  for (auto _ : state) {
    Value copy = values[i++ & 1023];
    benchmark::DoNotOptimize(copy);
  }
  report_allocations(state, counter.allocations());
}

BENCHMARK(BM_ValueCmp)->DenseRange(0, 4);
BENCHMARK(BM_ValueEq)->DenseRange(0, 4);
BENCHMARK(BM_CypherOrderCmp)->DenseRange(0, 4);
BENCHMARK(BM_HashFx)->DenseRange(0, 4);
BENCHMARK(BM_HashSip)->DenseRange(0, 4);
BENCHMARK(BM_ValueCopy)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
