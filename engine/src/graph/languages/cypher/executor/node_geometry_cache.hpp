#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
// reader lock, so threads that resolve different nodes rarely meet. Every read statement's executor holds one
// while few of them read geometry, so the shards are built by the first insert: until then the cache is a
// null pointer, and a find answers none without building them.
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
  using Shards = std::array<Shard, kShards>;
  // Builds the shards once, however many threads insert first at the same time.
  Shards& built_shards();

  std::once_flag build_;
  std::unique_ptr<Shards> owned_;
  // Null until `build_` has run; set with release once the shards are whole, so a find that loads it with
  // acquire sees them built.
  std::atomic<Shards*> shards_{nullptr};
};

}  // namespace tessel::graph::languages::cypher::executor
