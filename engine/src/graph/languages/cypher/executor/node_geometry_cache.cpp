/*
 * Stores and finds per-node geometry in 64 locked shards. Both find and insert pick the shard as
 * node % kShards, so a lookup searches the one place an insert could have written.
 */
#include "graph/languages/cypher/executor/node_geometry_cache.hpp"

#include <mutex>

namespace tessel::graph::languages::cypher::executor {

NodeGeometryCache::Shards& NodeGeometryCache::built_shards() {
  std::call_once(build_, [this] {
    owned_ = std::make_unique<Shards>();
    shards_.store(owned_.get(), std::memory_order_release);
  });
  return *shards_.load(std::memory_order_acquire);
}

std::optional<NodeGeometry> NodeGeometryCache::find(std::uint32_t node) const {
  const Shards* shards = shards_.load(std::memory_order_acquire);
  if (shards == nullptr) return std::nullopt;
  const Shard& shard = (*shards)[node % kShards];
  std::shared_lock lock(shard.mutex);
  const auto it = shard.entries.find(node);
  if (it == shard.entries.end()) return std::nullopt;
  return it->second;
}

void NodeGeometryCache::insert(std::uint32_t node, NodeGeometry geometry, std::size_t shape_bytes) {
  Shard& shard = built_shards()[node % kShards];
  std::unique_lock lock(shard.mutex);
  // A shard holds up to 4,096 entries (2^18 / 64) and 256 KiB of shape text (16 MiB / 64).
  if (shard.entries.size() >= kMaxEntries / kShards || shard.bytes + shape_bytes > kMaxBytes / kShards) return;
  // Bytes are charged only for a new entry, so a repeated insert of one node does not use up the
  // budget.
  if (shard.entries.try_emplace(node, std::move(geometry)).second) shard.bytes += shape_bytes;
}

}  // namespace tessel::graph::languages::cypher::executor
