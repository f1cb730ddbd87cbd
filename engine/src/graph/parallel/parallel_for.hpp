#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::parallel {

// Runs work(i) for every i below `count` on the team's helpers and the caller; items are taken in ascending
// order as threads come free. Returns once every item has run.
template <class Work>
void for_each_index_parallel(WorkerTeam& team, std::size_t count, Work&& work) {
  std::atomic<std::size_t> next{0};
  const std::function<void()> take_items = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  team.run(take_items, take_items);
}

// As above on up to `threads` threads started for this call, the caller's own among them.
template <class Work>
void for_each_index_parallel(std::size_t count, unsigned threads, Work&& work) {
  WorkerTeam team(static_cast<unsigned>(std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0)));
  for_each_index_parallel(team, count, std::forward<Work>(work));
}

// Runs body(begin, end) over [0, count) cut into ranges of `grain` indexes (the last one shorter), on the
// team's helpers and the caller; ranges are taken in ascending order as threads come free.
template <class Body>
void for_each_range_parallel(WorkerTeam& team, std::size_t count, std::size_t grain, Body&& body) {
  grain = std::max<std::size_t>(grain, 1);
  for_each_index_parallel(team, (count + grain - 1) / grain,
                          [&](std::size_t r) { body(r * grain, std::min(count, (r + 1) * grain)); });
}

// As above on up to `threads` threads started for this call, the caller's own among them.
template <class Body>
void for_each_range_parallel(std::size_t count, std::size_t grain, unsigned threads, Body&& body) {
  grain = std::max<std::size_t>(grain, 1);
  for_each_index_parallel((count + grain - 1) / grain, threads,
                          [&](std::size_t r) { body(r * grain, std::min(count, (r + 1) * grain)); });
}

// Runs every task once, side by side on up to `threads` threads started for this call, the caller's own among
// them; returns once all have returned.
template <class... Task>
void invoke_parallel(unsigned threads, Task&&... tasks) {
  const std::function<void()> each[] = {std::function<void()>(std::forward<Task>(tasks))...};
  for_each_index_parallel(sizeof...(Task), threads, [&](std::size_t i) { each[i](); });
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

}  // namespace tessel::graph::parallel
