#pragma once

#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/storage/indices.hpp"

namespace tessel::graph::storage {

// Node indices are dense small numbers; one multiply spreads them over the table.
struct NodeIndexHash {
  std::size_t operator()(NodeIndex node) const noexcept {
    return static_cast<std::size_t>(std::uint64_t{node} * 0x9E3779B97F4A7C15ULL);
  }
};

// Peer node -> number of live edges of one connection type that reach it. A node without such an edge has no
// entry (never a count of 0).
using PeerCountMap = absl::flat_hash_map<NodeIndex, std::uint64_t, NodeIndexHash>;

// The peer counts of one connection type: position 0 (outgoing) counts by target, position 1 (incoming) by
// source. Each map is shared on its own so that one can be handed out without copying; tables are never
// changed after they are built.
struct PeerCountTable {
  std::array<std::shared_ptr<const PeerCountMap>, 2> by_direction;

  const std::shared_ptr<const PeerCountMap>& map(Direction direction) const noexcept {
    return by_direction[static_cast<std::size_t>(direction)];
  }
};

// The edges of one connection type grouped by node, in compressed form: node i's edges are
// edges[offsets[i] .. offsets[i+1]], ascending by edge index; nodes are ascending without repeats.
struct TypeAdjacency {
  std::vector<NodeIndex> nodes;
  std::vector<std::uint32_t> offsets{0};
  std::vector<EdgeIndex> edges;
};

using EdgeListsByNode = absl::flat_hash_map<NodeIndex, std::vector<EdgeIndex>, NodeIndexHash>;

// Packs per-node edge lists into a TypeAdjacency; each node's list keeps its order.
TypeAdjacency build_peer_counts(EdgeListsByNode lists);

}  // namespace tessel::graph::storage
