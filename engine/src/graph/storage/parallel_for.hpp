#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

namespace tessel::graph::storage {

// Runs work(i) for every i below `count` on up to `threads` threads, the caller's own among them; items are
// taken in ascending order as threads come free. Returns once every item has run.
template <class Work>
void for_each_index_parallel(std::size_t count, unsigned threads, Work&& work) {
  const std::size_t helpers = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0);
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  std::vector<std::jthread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
  run();
}

// Cuts [0, count) into ranges of `range` indexes and runs visit(i, found) for every index on up to `threads`
// threads, each range with a `Found` of its own; answers the ranges' results in index order, for the caller
// to join.
template <class Found, class Visit>
std::vector<Found> gather_ranges_parallel(std::size_t count, unsigned threads, Visit&& visit,
                                          std::size_t range = std::size_t{1} << 16) {
  std::vector<Found> per_range((count + range - 1) / range);
  for_each_index_parallel(per_range.size(), threads, [&](std::size_t r) {
    const std::size_t end = std::min(count, (r + 1) * range);
    for (std::size_t i = r * range; i < end; ++i) visit(i, per_range[r]);
  });
  return per_range;
}

// The ranges' lists laid end to end.
template <class T>
std::vector<T> join_ranges(std::vector<std::vector<T>> ranges) {
  std::size_t total = 0;
  for (const auto& r : ranges) total += r.size();
  std::vector<T> joined;
  joined.reserve(total);
  for (auto& r : ranges) std::move(r.begin(), r.end(), std::back_inserter(joined));
  return joined;
}

}  // namespace tessel::graph::storage
