#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "error/internal_fault.hpp"

#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/memory_slots.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// The node and edge slots of a graph whose records every thread reads in place (an in-memory or a mapped
// graph), for a pass that cuts them into ranges walked side by side. A fork resolves each read through its
// overlay and a disk graph through its pinned arena, one record at a time, so neither offers its slots this
// way. Made for one read of the graph and no longer kept: a write may replace the slots.
class SlotRanges {
 public:
  // Slots per range: large enough that a range's own result costs little beside the records it walks.
  static constexpr std::size_t kRangeSlots = std::size_t{1} << 16;

  // None on a storage that does not read its records in place.
  static std::optional<SlotRanges> of(const GraphBackend& backend, std::size_t range_slots = kRangeSlots) noexcept;

  // Runs visit(node, record, found) for every live node on up to `threads` threads, each range of slots with
  // a `Found` of its own. Answers one `Found` per range in slot order, so the answer's size is the number of
  // ranges the slots (vacant ones included) were cut into.
  template <class Found, class Visit>
  std::vector<Found> gather_nodes(unsigned threads, Visit&& visit) const {
    std::vector<Found> found(node_ranges());
    walk_nodes(std::span(found), threads, visit);
    return found;
  }
  // Runs visit(node, record, found) for every live node again, over the ranges `gather_nodes` cut the slots
  // into, each range with the `Found` it answered: `found` holds one per range, in slot order.
  template <class Found, class Visit>
  void revisit_nodes(std::span<Found> found, unsigned threads, Visit&& visit) const {
    if (found.size() != node_ranges()) {
      error::raise_internal_fault("node slots revisited in other ranges than they were gathered in");
    }
    walk_nodes(found, threads, visit);
  }
  // As `gather_nodes`, over the live edges.
  template <class Found, class Visit>
  std::vector<Found> gather_edges(unsigned threads, Visit&& visit) const {
    const MemorySlots& slots = *slots_;
    const auto read = [&](std::size_t e) { return slots.edge(static_cast<EdgeIndex>(e)); };
    return gather<Found>(slots.edge_slot_count(), threads, read, visit);
  }

 private:
  SlotRanges(const MemorySlots& slots, std::size_t range_slots) noexcept
      : slots_(&slots), range_slots_(std::max<std::size_t>(range_slots, 1)) {}

  std::size_t node_ranges() const noexcept { return (slots_->node_slot_count() + range_slots_ - 1) / range_slots_; }
  // visit(node, record, found[r]) for every live node of range r, the ranges side by side.
  template <class Found, class Visit>
  void walk_nodes(std::span<Found> found, unsigned threads, Visit& visit) const {
    const MemorySlots& slots = *slots_;
    const auto walk_range = [&](std::size_t begin, std::size_t end) {
      Found& range = found[begin / range_slots_];
      slots.for_each_live_node_in(begin, end, [&](NodeIndex node, const NodeRecord& record) {
        visit(static_cast<std::uint32_t>(node), record, range);
      });
    };
    parallel::for_each_range_parallel(slots.node_slot_count(), range_slots_, threads, walk_range);
  }
  // visit(slot, record, found) for every slot below `count` whose `read` gives a record.
  template <class Found, class Read, class Visit>
  std::vector<Found> gather(std::size_t count, unsigned threads, const Read& read, Visit& visit) const {
    return parallel::gather_ranges_parallel<Found>(
        count, threads,
        [&](std::size_t slot, Found& found) {
          if (const auto* record = read(slot)) visit(static_cast<std::uint32_t>(slot), *record, found);
        },
        range_slots_);
  }

  const MemorySlots* slots_;
  std::size_t range_slots_;
};

}  // namespace tessel::graph::storage
