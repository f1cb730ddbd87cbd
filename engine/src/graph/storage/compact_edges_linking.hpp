#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graph/storage/compact_edges.hpp"

namespace tessel::graph::storage {

// Writes the chain links of compact edge slots that are set and not yet linked, each slot once. It holds the
// array's layout by value: a loop over millions of slots then keeps it in registers, where through the
// array every store into the links' bytes would make the next slot read the layout back.
class CompactEdges::Linking {
 public:
  explicit Linking(CompactEdges& edges) noexcept
      : links_(edges.links_.get()),
        stride_(edges.stride_),
        node_mask_(edges.node_mask_),
        next_in_scale_(std::uint64_t{1} << edges.edge_bits_),
        links_in_first_scale_(edges.links_in_first_scale_),
        links_to_top_scale_(edges.links_to_top_scale_),
        node_bits_(edges.node_bits_),
        unused_bits_(edges.unused_bits_) {}

  // The first 8 bytes of a slot not yet linked: its ends and nothing else (see `set`).
  std::uint64_t read(std::size_t i) const noexcept {
    std::uint64_t word;
    std::memcpy(&word, links_ + i * stride_, sizeof word);
    return word;
  }
  // The source and the target an unlinked slot's first 8 bytes hold, each held plus one (0 is kNoIndex).
  std::array<NodeIndex, 2> held_ends(std::uint64_t unlinked) const noexcept {
    return {static_cast<NodeIndex>(unlinked & node_mask_), static_cast<NodeIndex>((unlinked >> node_bits_) & node_mask_)};
  }
  // Writes both chain links of slot `i`, each held plus one, whose first 8 bytes read `unlinked` before. The slot (at least 8
  // bytes) is written whole as its last 8 bytes and then its first 8 (the same bytes where the slot is 8):
  // the last 8 hold only the links, shifted to where the slot ends, and where they reach into the first 8
  // that store writes those bytes again with the ends. No byte of another slot is written. Left shifts are
  // multiplications by powers of two, which take no shift-count register.
  void link(std::size_t i, std::uint64_t unlinked, EdgeIndex held_out, EdgeIndex held_in) const noexcept {
    std::byte* at = links_ + i * stride_;
    const std::uint64_t links = std::uint64_t{held_out} | std::uint64_t{held_in} * next_in_scale_;
    const std::uint64_t first = unlinked | links * links_in_first_scale_;
    const std::uint64_t last = (links * links_to_top_scale_) >> unused_bits_;
    std::memcpy(at + stride_ - sizeof last, &last, sizeof last);
    std::memcpy(at, &first, sizeof first);
  }

 private:
  std::byte* links_;
  std::size_t stride_;
  std::uint64_t node_mask_;
  std::uint64_t next_in_scale_;
  std::uint64_t links_in_first_scale_;
  std::uint64_t links_to_top_scale_;
  unsigned node_bits_;
  unsigned unused_bits_;
};

inline CompactEdges::Linking CompactEdges::linking() noexcept { return Linking(*this); }

}  // namespace tessel::graph::storage
