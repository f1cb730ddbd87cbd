#pragma once

#include "hashing/flat_hash.hpp"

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
using PeerCountMap = hashing::FlatHashMap<NodeIndex, std::uint64_t, NodeIndexHash>;

// The same counts with one cell per node slot, so that a lookup is one load: the fused counting operators ask
// it once per node of a whole label. Edge indices are 32-bit, so no node can be reached by more edges than a
// 32-bit cell holds.
class PeerCountArray {
 public:
  explicit PeerCountArray(std::size_t node_slots) : counts_(node_slots, 0) {}

  // One more edge reaches `node`, which must be below the slot count given at construction.
  void add(NodeIndex node) noexcept {
    reached_ += counts_[node] == 0 ? 1 : 0;
    ++counts_[node];
  }

  std::uint64_t count(NodeIndex node) const noexcept { return node < counts_.size() ? counts_[node] : 0; }

  // How many nodes an edge of the type reaches: the entries the map form has.
  std::size_t size() const noexcept { return reached_; }
  bool empty() const noexcept { return reached_ == 0; }

  // The counts as a map holding only the nodes with at least one edge.
  PeerCountMap to_map() const;

 private:
  std::vector<std::uint32_t> counts_;
  std::size_t reached_ = 0;  // cells above 0
};

// The peer counts of one connection type: position 0 (outgoing) counts by target, position 1 (incoming) by
// source. Each array is shared on its own so that one can be handed out without copying; tables are never
// changed after they are built.
struct PeerCountTable {
  std::array<std::shared_ptr<const PeerCountArray>, 2> by_direction;

  const std::shared_ptr<const PeerCountArray>& map(Direction direction) const noexcept {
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

using EdgeListsByNode = hashing::FlatHashMap<NodeIndex, std::vector<EdgeIndex>, NodeIndexHash>;

// Packs per-node edge lists into a TypeAdjacency; each node's list keeps its order.
TypeAdjacency build_peer_counts(EdgeListsByNode lists);

}  // namespace tessel::graph::storage
