#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graph/storage/chain_step.hpp"
#include "graph/storage/compact_edges.hpp"

namespace tessel::graph::storage {

// Reads the chains of one direction (outgoing 0, incoming 1) of compact slots, a step per edge. It holds by
// value what a step reads of the array (where the slots lie and how wide they are, the width of an end, where
// the direction's next link lies, the records), taken once as a walk begins: no step reads a field of the
// array itself, and a walk kept within one function keeps them in registers. Valid while the array is, that
// is while the graph it was taken from keeps its edges compact (until its first edge write).
class CompactEdges::Chain {
 public:
  // Reads nothing: for slots that are not compact.
  Chain() = default;
  Chain(const CompactEdges& edges, std::size_t direction) noexcept
      : links_(edges.links_.get()),
        kinds_(edges.kinds_.get()),
        shared_(edges.shared_.data()),
        edges_(&edges),
        stride_(static_cast<std::uint32_t>(edges.stride_)),
        next_byte_(edges.byte_[kNextOut + direction]),
        node_mask_(static_cast<std::uint32_t>(edges.node_mask_)),
        edge_mask_(static_cast<std::uint32_t>(edges.edge_mask_)),
        node_bits_(static_cast<std::uint8_t>(edges.node_bits_)),
        next_shift_(edges.shift_[kNextOut + direction]) {}

  bool reads() const noexcept { return links_ != nullptr; }

  // The record, the ends and the next edge of the chain of a live slot. The ends lie in the slot's first 8
  // bytes; where the next link lies there too (as in a slot of 8 bytes, and in the outgoing chain of most
  // wider ones), its read is of those same 8 bytes. Inlined into every walk: a call would cost as much as
  // the step.
  [[gnu::always_inline]] ChainStep step(EdgeIndex edge) const noexcept {
    const std::byte* slot = links_ + std::size_t{edge} * stride_;
    const std::uint64_t ends = load(slot);
    const std::uint64_t linked = load(slot + next_byte_);
    const std::uint8_t kind = kinds_[edge];
    const EdgeRecord* record = shared_ + kind;
    if (kind == kOwnRecord) [[unlikely]] record = edges_->own_record(edge);
    return {record, held_index(ends & node_mask_), held_index((ends >> node_bits_) & node_mask_),
            held_index((linked >> next_shift_) & edge_mask_)};
  }

 private:
  static std::uint64_t load(const std::byte* at) noexcept {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  }

  const std::byte* links_ = nullptr;
  const std::uint8_t* kinds_ = nullptr;
  const EdgeRecord* shared_ = nullptr;
  // For the records that are the slots' own.
  const CompactEdges* edges_ = nullptr;
  std::uint32_t stride_ = 0;
  std::uint32_t next_byte_ = 0;
  std::uint32_t node_mask_ = 0;
  std::uint32_t edge_mask_ = 0;
  std::uint8_t node_bits_ = 0;
  std::uint8_t next_shift_ = 0;
};

inline CompactEdges::Chain CompactEdges::chain(std::size_t direction) const noexcept { return Chain(*this, direction); }

}  // namespace tessel::graph::storage
