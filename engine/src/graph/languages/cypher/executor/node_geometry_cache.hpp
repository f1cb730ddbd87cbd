#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "hashing/flat_hash.hpp"

struct GEOSGeom_t;

namespace tessel::graph::languages::cypher::executor {

// What one node holds of spatial data, as its spatial configuration or the conventional property names read
// it: a location (latitude, longitude) and a parsed shape, either or both absent.
struct NodeGeometry {
  std::optional<std::pair<double, double>> location;
  std::shared_ptr<const GEOSGeom_t> shape;
};

// The spatial data of the nodes a read statement has resolved, so that a node met again (each region against
// every point of a join run clause by clause) is not read back from the graph and parsed again. Only read
// statements keep one: a write could change the properties a kept entry was read from. Nodes come from
// outside: the cache holds at most kMaxEntries nodes and kMaxBytes of shape text, split evenly over the
// shards; a full shard keeps nothing more and its other nodes are resolved on every use, with the same answer.
// Worker threads share it: the shard of a node is chosen by the low bits of its index and read under its own
// reader lock, so threads that resolve different nodes rarely meet.
class NodeGeometryCache {
 public:
  static constexpr std::size_t kShards = 64;
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 18;
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

  std::optional<NodeGeometry> find(std::uint32_t node) const;
  // `shape_bytes` is the length of the text the shape was parsed from. The first entry kept for a node stays.
  void insert(std::uint32_t node, NodeGeometry geometry, std::size_t shape_bytes);

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    hashing::FlatHashMap<std::uint32_t, NodeGeometry> entries;
    std::size_t bytes = 0;
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace tessel::graph::languages::cypher::executor
