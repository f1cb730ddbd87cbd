#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/parallel/parallel_for.hpp"

namespace tessel::graph::dir_graph {

// Members read side by side per range, and ranges per thread in one block: enough rows to keep every
// thread busy, few enough that a block's values stay a small fraction of the table they go into.
inline constexpr std::size_t kMemberReadRange = std::size_t{1} << 14;
inline constexpr std::size_t kMemberRangesPerThread = 4;
// How far ahead of a placement the slot of a later value is asked for.
inline constexpr std::size_t kMemberPlacementLookahead = 8;

// Builds a table from one value per member of a node type. Reading a value out of its column and copying
// it costs more than placing it, so the members are taken block by block: read(node) runs for every member
// of a block side by side on up to `threads` threads (it must only read shared state), then
// place(value, node) runs on the caller's thread in member order, so the first member met with a key still
// wins. The table outgrows the caches on a large type and each placement waits on memory:
// prefetch(value) is called a few places ahead of each placement so that those waits overlap.
template <class Item, class Read, class Prefetch, class Place>
void read_members_then_place(std::span<const std::uint32_t> members, unsigned threads, Read&& read,
                             Prefetch&& prefetch, Place&& place) {
  threads = std::max(threads, 1u);
  const std::size_t block = kMemberReadRange * kMemberRangesPerThread * threads;
  std::vector<Item> items;
  items.reserve(std::min(block, members.size()));
  for (std::size_t first = 0; first < members.size(); first += block) {
    const std::size_t count = std::min(block, members.size() - first);
    items.clear();
    items.resize(count);
    parallel::for_each_index_parallel((count + kMemberReadRange - 1) / kMemberReadRange, threads, [&](std::size_t r) {
      const std::size_t end = std::min(count, (r + 1) * kMemberReadRange);
      for (std::size_t i = r * kMemberReadRange; i < end; ++i) items[i] = read(members[first + i]);
    });
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kMemberPlacementLookahead < count) prefetch(items[i + kMemberPlacementLookahead]);
      place(items[i], members[first + i]);
    }
  }
}

}  // namespace tessel::graph::dir_graph
