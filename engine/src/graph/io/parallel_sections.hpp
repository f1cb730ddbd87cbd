#pragma once

#include <algorithm>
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

// Threads a save or a load uses for its sections: the available parallelism, at most 8.
inline unsigned section_threads() { return std::clamp(parallel::available_parallelism(), 1u, 8u); }

}  // namespace tessel::graph::io
