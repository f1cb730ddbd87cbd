#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "graph/storage/guarded_cache.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/scan/row_hashes.hpp"

namespace tessel::graph::storage {

// One property's grouping hashes for the nodes of one node type, by node slot, so that a pass grouping a
// whole type by that property reads eight bytes per node instead of the node's record. Each hash is the one
// `source` (the text hashes the type's store keeps for the property's column) holds at the row the node's
// record names; a slot whose node is gone, is of another type, or whose value those hashes do not give
// holds kNotTextHash, and its node is read the ordinary way.
//
// Right exactly while the graph's node records are unchanged (`node_changes` equals the graph's count) and
// the store still keeps `source` for the property's column: kept hashes belong to one column object, which
// is copied before any write while they hold it, so their identity proves the cells unchanged. Holding
// `source` keeps that identity from being reused by other hashes.
struct NodeKeyHashes {
  std::uint64_t node_changes = 0;
  std::shared_ptr<const column_store::RowHashes> source;
  std::unique_ptr<std::uint64_t[]> by_node;
  std::size_t node_slots = 0;

  std::span<std::uint64_t> slots() noexcept { return {by_node.get(), node_slots}; }
  // The node's kept hash, or kNotTextHash.
  std::uint64_t at(NodeIndex node) const noexcept {
    return node < node_slots ? by_node[node] : column_store::kNotTextHash;
  }
};

// Keyed by node type and the canonical key of the property.
using NodeKeyHashCache = GuardedCache<std::pair<InternedKey, InternedKey>, NodeKeyHashes>;

}  // namespace tessel::graph::storage
