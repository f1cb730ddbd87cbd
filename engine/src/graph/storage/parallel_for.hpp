#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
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

}  // namespace tessel::graph::storage
