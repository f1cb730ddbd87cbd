#include "graph/languages/cypher/executor/node_geometry_cache.hpp"

#include <mutex>

namespace tessel::graph::languages::cypher::executor {

std::optional<NodeGeometry> NodeGeometryCache::find(std::uint32_t node) const {
  const Shard& shard = shards_[node % kShards];
  std::shared_lock lock(shard.mutex);
  const auto it = shard.entries.find(node);
  if (it == shard.entries.end()) return std::nullopt;
  return it->second;
}

void NodeGeometryCache::insert(std::uint32_t node, NodeGeometry geometry, std::size_t shape_bytes) {
  Shard& shard = shards_[node % kShards];
  std::unique_lock lock(shard.mutex);
  if (shard.entries.size() >= kMaxEntries / kShards || shard.bytes + shape_bytes > kMaxBytes / kShards) return;
  if (shard.entries.try_emplace(node, std::move(geometry)).second) shard.bytes += shape_bytes;
}

}  // namespace tessel::graph::languages::cypher::executor
