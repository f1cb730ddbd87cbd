#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::parallel {

// Sorts `items` stably by `less` on up to `threads` threads, the caller's own among them: the list is cut into
// runs of about equal length (none shorter than `shortest_run` items, so a short list is sorted on the caller's
// thread alone), the runs are sorted side by side, then neighbouring runs are merged, round by round, the
// merges of a round side by side. Stable sorts and stable merges keep equal items in their first order, so the
// result is std::stable_sort's whatever the number of threads.
template <class T, class Less>
void stable_sort_parallel(std::vector<T>& items, unsigned threads, Less less, std::size_t shortest_run = 4096) {
  const std::size_t count = items.size();
  const std::size_t runs =
      std::min<std::size_t>(std::max(threads, 1u), count / std::max<std::size_t>(shortest_run, 1));
  if (runs <= 1) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  // Run r holds [bound(r), bound(r + 1)).
  const auto bound = [&](std::size_t r) { return items.begin() + static_cast<std::ptrdiff_t>(count * r / runs); };
  for_each_index_parallel(runs, threads, [&](std::size_t r) { std::stable_sort(bound(r), bound(r + 1), less); });
  // After the round of width w, each stretch of w runs from a multiple of w on is sorted.
  for (std::size_t width = 1; width < runs; width *= 2) {
    const std::size_t merges = (runs + 2 * width - 1) / (2 * width);
    for_each_index_parallel(merges, threads, [&](std::size_t m) {
      const std::size_t first = m * 2 * width;
      const std::size_t middle = std::min(runs, first + width);
      const std::size_t last = std::min(runs, first + 2 * width);
      if (middle < last) std::inplace_merge(bound(first), bound(middle), bound(last), less);
    });
  }
}

}  // namespace tessel::graph::parallel
