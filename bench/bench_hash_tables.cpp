// The project's hash tables against abseil's on the operations the engine and the builder run hot: inserting
// integer and string keys, finding present and absent keys (strings by a view), walking every element, and
// erasing while inserting at a constant size. Abseil's table is the baseline each figure is read against (its
// string lookups take abseil's own view type, which ours takes as well).
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"

namespace {

// The same count and seed give the same keys, so both tables are measured on identical data.
std::vector<std::uint64_t> random_keys(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> keys(n);
  for (auto& key : keys) key = random();
  return keys;
}

// The modulo keeps a key to at most 13 characters but lets keys repeat: among 1,048,576 draws from
// 100,000,000 values, about 5,500 repeat an earlier one, so a map ends slightly smaller than the
// list.
std::vector<std::string> string_keys(std::size_t n, std::uint64_t seed) {
  std::vector<std::string> keys;
  keys.reserve(n);
  for (std::uint64_t key : random_keys(n, seed)) keys.push_back("node_" + std::to_string(key % 100000000));
  return keys;
}

template <class Map>
void BM_InsertInts(benchmark::State& state) {
  const auto keys = random_keys(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    // Starts empty with no reserve, so the figure includes growing the table as well as destroying
    // it at the end of each pass.
    Map map;
    for (std::uint64_t key : keys) map.emplace(key, key);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void BM_FindInts(benchmark::State& state) {
  const auto keys = random_keys(static_cast<std::size_t>(state.range(0)), 2);
  const auto absent = random_keys(static_cast<std::size_t>(state.range(0)), 3);
  Map map;
  for (std::uint64_t key : keys) map.emplace(key, key);
  for (auto _ : state) {
    std::uint64_t found = 0;
    // Alternates a stored key with one from another seed, so about half the lookups miss. That
    // makes two lookups per index, hence the factor 2 in the items processed.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      found += map.contains(keys[i]);
      found += map.contains(absent[i]);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

template <class Map>
void BM_InsertStrings(benchmark::State& state) {
  const auto keys = string_keys(static_cast<std::size_t>(state.range(0)), 4);
  for (auto _ : state) {
    Map map;
    // The key is passed as an lvalue, so each insertion also pays for copying the string; a
    // repeated key leaves the first entry in place.
    for (const std::string& key : keys) map.try_emplace(key, 1);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void BM_FindStringViews(benchmark::State& state) {
  const auto keys = string_keys(static_cast<std::size_t>(state.range(0)), 5);
  const auto absent = string_keys(static_cast<std::size_t>(state.range(0)), 6);
  Map map;
  for (const std::string& key : keys) map.try_emplace(key, 1);
  for (auto _ : state) {
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Looks up by view, so no std::string is built for the search. The comparison adds 0 or 1 to
      // the tally.
      found += map.find(absl::string_view(keys[i])) != map.end();
      found += map.find(absl::string_view(absent[i])) != map.end();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

template <class Map>
void BM_Iterate(benchmark::State& state) {
  Map map;
  // Filled once outside the timed loop, so only the walk is measured.
  for (std::uint64_t key : random_keys(static_cast<std::size_t>(state.range(0)), 7)) map.emplace(key, key);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    // The values are random 64-bit numbers and the sum wraps, which is well defined for unsigned
    // integers; it only has to depend on each element.
    for (const auto& [key, value] : map) sum += value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Map>
void BM_EraseInsertChurn(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  // The first n keys fill the map and the other 3n each replace the oldest one. With n = 1024, the
  // first step erases keys[0] and inserts keys[1024], and after 3,072 steps the map again holds
  // 1,024.
  const auto keys = random_keys(n * 4, 8);
  for (auto _ : state) {
    Map map;
    for (std::size_t i = 0; i < n; ++i) map.emplace(keys[i], i);
    for (std::size_t i = n; i < keys.size(); ++i) {
      map.erase(keys[i - n]);
      map.emplace(keys[i], i);
    }
    benchmark::DoNotOptimize(map.size());
  }
  // Counts the n fills and the 3n erase-and-insert pairs as one item each.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * 4);
}

using Ours = hashing::FlatHashMap<std::uint64_t, std::uint64_t>;
using Abseils = absl::flat_hash_map<std::uint64_t, std::uint64_t>;
using OursByString = hashing::FlatHashMap<std::string, int>;
using AbseilsByString = absl::flat_hash_map<std::string, int>;

// Has no leading arrow, so that it can follow `->` at each registration. The sizes are 1,024,
// 65,536 and 1,048,576, read back through state.range(0).
#define TABLE_SIZES Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)
BENCHMARK_TEMPLATE(BM_InsertInts, Abseils)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_InsertInts, Ours)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_FindInts, Abseils)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_FindInts, Ours)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_InsertStrings, AbseilsByString)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_InsertStrings, OursByString)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_FindStringViews, AbseilsByString)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_FindStringViews, OursByString)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, Abseils)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, Ours)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_EraseInsertChurn, Abseils)->TABLE_SIZES;
BENCHMARK_TEMPLATE(BM_EraseInsertChurn, Ours)->TABLE_SIZES;

}  // namespace

BENCHMARK_MAIN();
