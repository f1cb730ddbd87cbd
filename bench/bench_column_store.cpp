// A node type of 1,000,000 rows with 8 property columns of different kinds: filling the store, random cell
// reads (fixed-width and text reads must not allocate), a full scan of every cell, the packed codec in
// both directions, and the resident bytes per row.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/names/interner.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::storage::StringInterner;
namespace cs = tessel::graph::storage::column_store;

// The row count is also the bound of the random row numbers, the divisor of the per-row figures
// and the count handed to the decoder, so changing it here changes them together.
constexpr std::uint32_t kRows = 1'000'000;
// The order matters: a name's position is its index in the key list, which row_values uses to pair
// values with keys and BM_RandomGet takes as its argument. Adding a name also means changing
// row_values, the DenseRange of BM_RandomGet and the factor 8.0 in BM_FullScan.
const char* kNames[] = {"line", "score", "owner", "public", "since", "seen", "name", "extra"};

struct Fixture {
  StringInterner names;
  std::vector<cs::PropertyKey> keys;
  std::unique_ptr<cs::ColumnStore> store;
  std::vector<std::uint8_t> packed;
};

std::vector<std::pair<cs::PropertyKey, Value>> row_values(const std::vector<cs::PropertyKey>& keys, std::uint32_t i) {
  // The remainders keep the parts in range: the second of the day stays below 86,400 and the last
  // part at or below 999,000.
  const auto stamp = tessel::datatypes::LocalDateTime{tessel::datatypes::Date{static_cast<std::int32_t>(i % 20'000)},
                                                      i % 86'400, (i % 1000) * 1000};
  return {{keys[0], Value::int64(i * 3)},
          {keys[1], Value::float64(i * 0.5)},
          {keys[2], Value::unique_id(i % 4096)},
          {keys[3], Value::boolean(i % 3 == 0)},
          {keys[4], Value::date(tessel::datatypes::Date{static_cast<std::int32_t>(i % 30'000)})},
          {keys[5], Value::timestamp(stamp)},
          {keys[6], Value::string("src/module_" + std::to_string(i % 977) + "/function_" + std::to_string(i))},
          {keys[7], i % 2 == 0 ? Value::int64(i) : Value::string("tag" + std::to_string(i % 31))}};
}

// Fills the caller's key list as well as the store. The keys are interned in the same interner
// that the store is created with.
std::unique_ptr<cs::ColumnStore> build_store(StringInterner& names, std::vector<cs::PropertyKey>& keys) {
  keys.clear();
  for (const char* name : kNames) keys.push_back(names.intern(name).value);
  auto store = std::make_unique<cs::ColumnStore>(cs::ColumnStore::create(std::make_shared<cs::TypeSchema>(), {}, names));
  for (std::uint32_t i = 0; i < kRows; ++i) {
    store->push_id(Value::unique_id(i));
    store->push_row(row_values(keys, i));
  }
  return store;
}

// Built on the first call and then shared. Callers fetch it before their timing loop and before
// they create an allocation counter, so the million-row build enters neither figure.
Fixture& fixture() {
  static Fixture shared = [] {
    Fixture f;
    f.store = build_store(f.names, f.keys);
    f.packed = *cs::column_store_write_packed(*f.store, f.names, true);
    return f;
  }();
  return shared;
}

// 65,536 random row numbers, cycled through by the read benchmarks.
std::vector<std::uint32_t> random_rows(std::uint32_t seed) {
  // The fixed seed repeats the same rows, so benchmarks using the same seed read the same
  // sequence. The length, 65,536, must match the mask 0xFFFF in the read loops.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> rows(1 << 16);
  for (auto& row : rows) row = random() % kRows;
  return rows;
}

// The second field of statm counts resident pages, hence the multiplication by the page size. If
// the file can't be read, the result is 0.
std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void BM_Fill(benchmark::State& state) {
  for (auto _ : state) {
    StringInterner names;
    std::vector<cs::PropertyKey> keys;
    const std::uint64_t before = resident_bytes();
    auto store = build_store(names, keys);
    // Set inside the loop because the store must still be alive when its memory is measured; it is
    // freed when the iteration ends.
    state.counters["resident_bytes/row"] = static_cast<double>(resident_bytes() - before) / kRows;
    state.counters["estimate_bytes/row"] = static_cast<double>(store->memory_estimate()) / kRows;
    benchmark::DoNotOptimize(store->rows);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
// One iteration only: a second fill could reuse memory the allocator kept from the first, and the
// resident growth would come out too small.
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(1);

// Random reads of one column; `state.range(0)` is its slot.
void BM_RandomGet(benchmark::State& state) {
  Fixture& f = fixture();
  const cs::PropertyKey key = f.keys[static_cast<std::size_t>(state.range(0))];
  const std::vector<std::uint32_t> rows = random_rows(42);
  std::size_t i = 0;
  const vantrel::bench::AllocationCounter allocations;
  for (auto _ : state) {
    // The mask wraps the index without a division: read 65,536 starts again at entry 0.
    auto cell = f.store->get(rows[i++ & 0xFFFF], key);
    benchmark::DoNotOptimize(cell);
  }
  state.counters["allocs/op"] = static_cast<double>(allocations.allocations()) / static_cast<double>(state.iterations());
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_RandomGet)->DenseRange(0, 7);

// The same reads of the "line" column straight from its typed column, without the store's layers.
void BM_RandomColumnGet(benchmark::State& state) {
  Fixture& f = fixture();
  // The key is first resolved to its slot and the slot to its column, once, so the loop times only
  // the column's own read. Seed 42 gives the same rows as BM_RandomGet.
  const cs::TypedColumn& column = *f.store->columns[*f.store->schema->slot_of(f.keys[0])];
  const std::vector<std::uint32_t> rows = random_rows(42);
  std::size_t i = 0;
  const vantrel::bench::AllocationCounter allocations;
  for (auto _ : state) {
    auto cell = column.get(rows[i++ & 0xFFFF]);
    benchmark::DoNotOptimize(cell);
  }
  state.counters["allocs/op"] = static_cast<double>(allocations.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RandomColumnGet);

// Baseline for the reads above: the same random rows read from a plain value array and a null-flag array.
void BM_RandomBaseline(benchmark::State& state) {
  std::vector<std::int64_t> values(kRows);
  std::vector<std::uint8_t> nulls(kRows, 0);
  // The same values as the "line" column; the largest, 2,999,997, fits the 32-bit product.
  for (std::uint32_t i = 0; i < kRows; ++i) values[i] = i * 3;
  const std::vector<std::uint32_t> rows = random_rows(42);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint32_t row = rows[i++ & 0xFFFF];
    // No flag is ever set, but the check keeps a second array access in each read, as a nullable
    // column needs.
    std::int64_t cell = nulls[row] == 0 ? values[row] : 0;
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_RandomBaseline);

void BM_RandomGetStr(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<std::uint32_t> rows = random_rows(7);
  std::size_t i = 0;
  const vantrel::bench::AllocationCounter allocations;
  for (auto _ : state) {
    auto text = f.store->get_str(rows[i++ & 0xFFFF], f.keys[6]);
    benchmark::DoNotOptimize(text);
  }
  state.counters["allocs/op"] = static_cast<double>(allocations.allocations()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RandomGetStr);

void BM_FullScan(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::uint64_t present = 0;
    // Goes column by column, visiting all rows of one key before the next.
    for (const cs::PropertyKey key : f.keys) {
      for (std::uint32_t row = 0; row < kRows; ++row) present += f.store->get(row, key).has_value();
    }
    benchmark::DoNotOptimize(present);
  }
  state.counters["cells/s"] =
      benchmark::Counter(8.0 * kRows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

void BM_PackedEncode(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Argument 1 turns the delta form on and 0 leaves it off. Every pass encodes the same store,
    // so the last section's size times the iterations gives the total bytes.
    auto section = cs::column_store_write_packed(*f.store, f.names, state.range(0) != 0);
    bytes = section->size();
    benchmark::DoNotOptimize(section);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.SetLabel(state.range(0) != 0 ? "delta" : "plain");
}
BENCHMARK(BM_PackedEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PackedDecode(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Reads the fixture's section, which was written with the delta flag on. Each pass starts from
    // a fresh schema but shares the fixture's interner, where the property names are already
    // present.
    auto store = cs::column_store_read_packed(std::make_shared<cs::TypeSchema>(), f.names, {}, f.packed, kRows, std::nullopt);
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(f.packed.size()) * state.iterations());
}
BENCHMARK(BM_PackedDecode)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
