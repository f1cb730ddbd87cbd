#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "graph/languages/cypher/executor/result_row.hpp"

// Node slots are reused like relationship slots: `DELETE n CREATE (:N)` may put the new node where n was.
// Node bindings are many and mostly short-lived, so they are not stamped when made; a clause that deletes
// nodes first stamps the bindings of the rows it receives with the statement's deletion count, then counts
// its deletion and records, per freed slot, the count at which its node went. A stamped binding whose slot
// was freed after its stamp no longer names the node it was made for.
namespace tessel::graph::languages::cypher::executor::expression {

class NodeSlotDeletions {
 public:
  NodeSlotDeletions() = default;
  NodeSlotDeletions(const NodeSlotDeletions&) = delete;
  NodeSlotDeletions& operator=(const NodeSlotDeletions&) = delete;

  // The number of node-deleting steps of the statement so far: the stamp of a binding made now.
  std::uint32_t count() const;

  // One deleting step: every slot in `nodes` loses its node at the next count.
  std::expected<void, std::string> record(std::span<const NodeIndex> nodes);

  // Whether the binding still names the node it was made for (the slot may be vacant since).
  bool current(const NodeBinding& binding) const;

 private:
  mutable std::mutex lock_;
  // Until the first deletion no binding can be stale: those checks skip the lock.
  std::atomic<bool> deleted_any_{false};
  std::uint32_t count_ = 0;
  absl::flat_hash_map<NodeIndex, std::uint32_t> deleted_at_;
};

// Stamps every unstamped node binding of the rows with the present count, before a step that may delete.
void stamp_node_bindings(const NodeSlotDeletions& deletions, std::vector<ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::executor::expression
