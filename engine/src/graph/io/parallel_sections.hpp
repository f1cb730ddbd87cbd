#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace tessel::graph::io {

// Runs work(i) for every i below `count` on up to `threads` threads (the caller's own among them). Sections
// are independent byte runs, so their compression and decompression need no coordination beyond the index.
template <class Work>
void for_each_section_parallel(std::size_t count, unsigned threads, Work&& work) {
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

// Threads a save or a load uses for its sections: the machine's cores, at most 8.
inline unsigned section_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

}  // namespace tessel::graph::io
