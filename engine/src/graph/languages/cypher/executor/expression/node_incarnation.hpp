#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/executor/result_row.hpp"

// Node slots are reused like relationship slots: `DELETE n CREATE (:N)` may put the new node where n was.
// Node bindings are many and mostly short-lived, so they are not stamped when made; a clause that deletes
// nodes first stamps the bindings of the rows it receives with the statement's deletion count, then counts
// its deletion and records, per freed slot, the count at which its node went. A stamped binding whose slot
// was freed after its stamp no longer names the node it was made for; it still answers with the id that node
// had, which the deletion keeps.
namespace tessel::graph::languages::cypher::executor::expression {

class NodeSlotDeletions {
 public:
  NodeSlotDeletions() = default;
  NodeSlotDeletions(const NodeSlotDeletions&) = delete;
  NodeSlotDeletions& operator=(const NodeSlotDeletions&) = delete;

  // The number of node-deleting steps of the statement so far: the stamp of a binding made now.
  std::uint32_t count() const;

  // One deleting step: every slot in `nodes` loses its node at the next count. `ids` and `types` hold the
  // id and the type name of each node, in the same order, read before the deletion.
  std::expected<void, std::string> record(std::span<const NodeIndex> nodes, std::span<const Value> ids,
                                          std::span<const std::string> types);

  // Whether the binding still names the node it was made for (the slot may be vacant since).
  bool current(const NodeBinding& binding) const;

  // The id the binding's node had when the statement deleted it; none for a binding that is current.
  std::optional<Value> deleted_id(const NodeBinding& binding) const;

  // Adds every slot that lost a node after the count `seen` to `into`: a node value taken at `seen` that
  // names one of them no longer names the slot's present node, if any.
  void slots_freed_after(std::uint32_t seen, hashing::FlatHashSet<NodeIndex>& into) const;

  // The type name of the node a value taken at `seen` names, when the slot lost that node since.
  std::optional<std::string> deleted_type(NodeIndex slot, std::uint32_t seen) const;

 private:
  mutable std::mutex lock_;
  // Until the first deletion no binding can be stale: those checks skip the lock.
  std::atomic<bool> deleted_any_{false};
  // One node's deletion from a slot: its id and type name, and the count of the slot's deletion before it
  // (0 for none).
  struct Deletion {
    Value id;
    std::string type;
    std::uint32_t previous = 0;
  };
  // The first node the slot lost after `seen`; none when it lost none. Called under the lock.
  const Deletion* first_deletion_after(NodeIndex slot, std::uint32_t seen) const;
  std::uint32_t count_ = 0;
  // Per slot the count of its latest deletion, and per (slot, count) what went then: a slot reused and
  // freed again within the statement keeps each of its nodes' ids, chained from the latest back.
  hashing::FlatHashMap<NodeIndex, std::uint32_t> deleted_at_;
  hashing::FlatHashMap<std::pair<NodeIndex, std::uint32_t>, Deletion> deletions_;
  // Every (count, slot) in the order of the deletions, so counts never decrease.
  std::vector<std::pair<std::uint32_t, NodeIndex>> freed_in_order_;
};

// Stamps every unstamped node binding of the rows with the present count, before a step that may delete.
void stamp_node_bindings(const NodeSlotDeletions& deletions, std::vector<ResultRow>& rows);

}  // namespace tessel::graph::languages::cypher::executor::expression
