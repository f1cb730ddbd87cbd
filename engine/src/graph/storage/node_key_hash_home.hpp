#pragma once

#include <optional>

#include "graph/storage/node_key_hashes.hpp"

namespace tessel::graph::storage {

class GraphBackend;
class MemorySlots;

// Where an in-memory graph (mapped or not) keeps the grouping hashes of its nodes by property: the slots the
// hashes are read for and the cache that holds them. None on the other storages, which keep no such cache.
struct NodeKeyHashHome {
  const MemorySlots* nodes = nullptr;
  NodeKeyHashCache* cache = nullptr;
};
std::optional<NodeKeyHashHome> storage_node_key_hash_home(const GraphBackend& backend) noexcept;

}  // namespace tessel::graph::storage
