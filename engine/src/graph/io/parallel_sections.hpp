#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::io {

// Runs work(i) for every i below `count` on up to `threads` threads (the caller's own among them). Sections
// are independent byte runs, so their compression and decompression need no coordination beyond the index.
template <class Work>
void for_each_section_parallel(std::size_t count, unsigned threads, Work&& work) {
  parallel::for_each_index_parallel(count, threads, std::forward<Work>(work));
}

// As above, each thread with a `Local` of its own that every work(local, i) it runs is handed: what a thread
// reuses from one index to the next (a decompressor, say), made once per thread and dropped when the call
// returns. Indexes are still taken lowest first, from one counter, as threads come free.
template <class Local, class Work>
void for_each_section_parallel_with(std::size_t count, unsigned threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  // One taker per thread: each takes indexes until none is left.
  const std::size_t takers = std::min<std::size_t>(std::max(threads, 1u), count);
  for_each_section_parallel(takers, threads, [&](std::size_t) {
    Local local;
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(local, i);
  });
}

// Threads a save or a load uses for its sections: the available parallelism, at most 8.
inline unsigned section_threads() { return std::clamp(parallel::available_parallelism(), 1u, 8u); }

}  // namespace tessel::graph::io
