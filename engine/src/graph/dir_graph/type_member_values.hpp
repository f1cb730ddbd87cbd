#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "graph/parallel/parallel_for.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::dir_graph {

// Members read side by side per range, and ranges per thread in one block: enough rows to keep every
// thread busy, few enough that a block's values stay a small fraction of the table they go into.
inline constexpr std::size_t kMemberReadRange = std::size_t{1} << 14;
inline constexpr std::size_t kMemberRangesPerThread = 4;
// How far ahead of a placement the slot of a later value is asked for.
inline constexpr std::size_t kMemberPlacementLookahead = 8;

// Reads one value per member of a node type for a table built from them. Reading a value out of its column
// and copying it costs more than placing it, so the members are taken block by block, each block as many
// as keep `threads` threads busy: read(node) runs for every member of a block side by side, range by range,
// on the team's helpers and the caller (it must only read shared state). Then place_block(items, nodes)
// runs on the caller's thread with the block's values and its members, position for position; it may move
// the values out, and it may run steps of its own on the team. Blocks come in member order.
// The items of one block, each read range of them constructed and destroyed by the thread that reads that
// range: the block's memory is first touched (and so cleared by the system) on every thread at once rather
// than on the caller's alone, and the values of a block are freed side by side too. Whatever is still
// constructed when it goes (a read or a placement that failed) is destroyed then.
template <class Item>
class MemberBlockItems {
 public:
  explicit MemberBlockItems(std::size_t capacity)
      : data_(capacity > 0 ? std::allocator<Item>().allocate(capacity) : nullptr), capacity_(capacity) {}
  MemberBlockItems(const MemberBlockItems&) = delete;
  MemberBlockItems& operator=(const MemberBlockItems&) = delete;
  ~MemberBlockItems() {
    for (std::size_t r = 0; r < built_.size(); ++r) destroy_range(r);
    if (data_ != nullptr) std::allocator<Item>().deallocate(data_, capacity_);
  }

  // Room for `ranges` ranges of a block whose earlier items are all destroyed.
  void start_block(std::size_t ranges) { built_.assign(ranges, 0); }
  // Constructs item i of range r, which follows the items of the range built before it.
  template <class Make>
  void build(std::size_t r, std::size_t i, Make&& make) {
    std::construct_at(data_ + i, make());
    ++built_[r];
  }
  void destroy_range(std::size_t r) noexcept {
    std::destroy_n(data_ + r * kMemberReadRange, built_[r]);
    built_[r] = 0;
  }
  std::span<Item> block(std::size_t size) noexcept { return std::span<Item>(data_, size); }

 private:
  Item* data_;
  std::size_t capacity_;
  std::vector<std::size_t> built_;
};

template <class Item, class Read, class PlaceBlock>
void read_member_blocks(std::span<const std::uint32_t> members, unsigned threads, parallel::WorkerTeam& team,
                        Read&& read, PlaceBlock&& place_block) {
  const std::size_t block = kMemberReadRange * kMemberRangesPerThread * std::max(threads, 1u);
  MemberBlockItems<Item> items(std::min(block, members.size()));
  for (std::size_t first = 0; first < members.size(); first += block) {
    const std::span<const std::uint32_t> nodes = members.subspan(first, std::min(block, members.size() - first));
    const std::size_t ranges = (nodes.size() + kMemberReadRange - 1) / kMemberReadRange;
    items.start_block(ranges);
    parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) {
      const std::size_t end = std::min(nodes.size(), (r + 1) * kMemberReadRange);
      for (std::size_t i = r * kMemberReadRange; i < end; ++i) items.build(r, i, [&] { return read(nodes[i]); });
    });
    place_block(items.block(nodes.size()), nodes);
    parallel::for_each_index_parallel(team, ranges, [&](std::size_t r) { items.destroy_range(r); });
  }
}

// Builds a table from one value per member of a node type, read as read_member_blocks does, then placed by
// place(value, node) on the caller's thread in member order, so the first member met with a key still wins.
// The table outgrows the caches on a large type and each placement waits on memory: prefetch(value) is
// called a few places ahead of each placement so that those waits overlap.
template <class Item, class Read, class Prefetch, class Place>
void read_members_then_place(std::span<const std::uint32_t> members, unsigned threads, Read&& read,
                             Prefetch&& prefetch, Place&& place) {
  threads = std::max(threads, 1u);
  const std::size_t first_block = std::min(kMemberReadRange * kMemberRangesPerThread * threads, members.size());
  const std::size_t ranges = (first_block + kMemberReadRange - 1) / kMemberReadRange;
  // One team reads every block: a helper per range of the first (largest) block beside the caller's, at most
  // threads - 1, so that a type of one range is read on the caller's thread alone.
  parallel::WorkerTeam team(static_cast<unsigned>(std::min<std::size_t>(threads - 1, ranges > 0 ? ranges - 1 : 0)));
  const auto place_in_order = [&](std::span<Item> items, std::span<const std::uint32_t> nodes) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i + kMemberPlacementLookahead < items.size()) prefetch(items[i + kMemberPlacementLookahead]);
      place(items[i], nodes[i]);
    }
  };
  read_member_blocks<Item>(members, threads, team, read, place_in_order);
}

}  // namespace tessel::graph::dir_graph
