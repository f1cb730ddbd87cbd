#pragma once

#include <cstdint>
#include <bit>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include "graph/storage/scan/edge_cursor_state.hpp"

// The fixed-width records of a disk graph's array files: headerless, little-endian, packed. Node and edge
// indices are u32.
namespace tessel::graph::storage::disk {

// Element of "node_slots.bin": a node's type key, its row in the type's column store, and whether it lives.
struct NodeSlot {
  std::uint64_t node_type = 0;
  std::uint32_t row = 0;
  std::uint32_t flags = 0;  // bit 0: live

  static constexpr std::uint32_t kLive = 1;
  bool live() const { return (flags & kLive) != 0; }
  bool operator==(const NodeSlot&) const = default;
};

// Element of "edge_endpoints.bin". A removed edge reads as source = target = kNoIndex, type 0.
struct EdgeEndpoints {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::uint64_t connection_type = 0;
  bool operator==(const EdgeEndpoints&) const = default;
};

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
inline constexpr std::uint64_t kNoConnectionType = ~std::uint64_t{0};

// Element of "out_edges.bin" and "in_edges.bin": the other endpoint and the edge; edge kNoIndex is an
// empty entry that every reader skips.
struct CsrEntry {
  std::uint32_t peer = 0;
  std::uint32_t edge = 0;
  bool operator==(const CsrEntry&) const = default;
};

static_assert(sizeof(NodeSlot) == 16 && std::is_trivially_copyable_v<NodeSlot>);
static_assert(sizeof(EdgeEndpoints) == 16 && std::is_trivially_copyable_v<EdgeEndpoints>);
static_assert(sizeof(CsrEntry) == 8 && std::is_trivially_copyable_v<CsrEntry>);
static_assert(std::endian::native == std::endian::little, "array files are read in place as little-endian");

// A node's edge as an adjacency read yields it.
struct DiskEdgeRef {
  std::uint64_t connection_type = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::uint32_t edge = 0;
  bool operator==(const DiskEdgeRef&) const = default;
};

}  // namespace tessel::graph::storage::disk
