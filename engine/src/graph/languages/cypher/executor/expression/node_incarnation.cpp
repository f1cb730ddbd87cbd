/*
 * Keeps a numbered history of node slots that lost their node, so that an earlier binding can be
 * told from a later node in the same slot. A recorded batch raises the count by one; bindings and
 * path steps carry the count at which they were stamped, and a deletion of their slot with a
 * higher number means their node is gone. Its id and type stay readable through that stamp. An
 * atomic flag spares readers the lock until something is recorded.
 */
#include "graph/languages/cypher/executor/expression/node_incarnation.hpp"

#include <algorithm>
#include <limits>

namespace tessel::graph::languages::cypher::executor::expression {

std::uint32_t NodeSlotDeletions::count() const {
  if (!deleted_any_.load(std::memory_order_acquire)) return 0;
  const std::lock_guard guard(lock_);
  return count_;
}

std::expected<void, std::string> NodeSlotDeletions::record(std::span<const NodeIndex> nodes,
                                                           std::span<const Value> ids,
                                                           std::span<const std::string> types) {
  if (nodes.empty()) return {};
  if (ids.size() != nodes.size() || types.size() != nodes.size())
    return std::unexpected(std::string("internal error: node deletion record needs one id and type per node"));
  const std::lock_guard guard(lock_);
  // The last count is the unstamped mark of bindings; a statement never gets near it.
  if (count_ + 1 >= NodeBinding::kUnstamped) return std::unexpected(std::string("node slot deletion count overflow"));
  ++count_;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::uint32_t& latest = deleted_at_.try_emplace(nodes[i], 0).first->second;
    // Deletions of one slot form a chain through `previous`: slot 7 lost at counts 2 and 5 has 5
    // as its latest, entry 5 points to 2, and entry 2 holds 0, the end.
    deletions_.insert_or_assign(std::pair{nodes[i], count_}, Deletion{ids[i], types[i], latest});
    latest = count_;
    freed_in_order_.emplace_back(count_, nodes[i]);
  }
  deleted_any_.store(true, std::memory_order_release);
  return {};
}

bool NodeSlotDeletions::current(const NodeBinding& binding) const {
  if (!binding.stamped() || !deleted_any_.load(std::memory_order_acquire)) return true;
  const std::lock_guard guard(lock_);
  const auto found = deleted_at_.find(binding.node);
  // A deletion at the stamped count was already past when the binding was stamped: stamp 3
  // outlasts a deletion at 3 but not one at 4.
  return found == deleted_at_.end() || found->second <= binding.deletions_seen;
}

void NodeSlotDeletions::slots_freed_after(std::uint32_t seen, hashing::FlatHashSet<NodeIndex>& into) const {
  if (!deleted_any_.load(std::memory_order_acquire)) return;
  const std::lock_guard guard(lock_);
  // Counts are appended in rising order, which lets a binary search skip everything up to `seen`.
  const auto first = std::partition_point(freed_in_order_.begin(), freed_in_order_.end(),
                                          [seen](const auto& freed) { return freed.first <= seen; });
  for (auto it = first; it != freed_in_order_.end(); ++it) into.insert(it->second);
}

// The caller must hold `lock_` and copy what it needs before releasing it, as the result points
// into `deletions_`. The first loss after `seen` is the bound node's; later ones took later
// occupants. With losses at 2 and 5 and `seen` 1, the walk goes from 5 to 2 and stops there, since
// 0 is not above 1. It ends because `previous` is lower than the count it is stored under.
const NodeSlotDeletions::Deletion* NodeSlotDeletions::first_deletion_after(NodeIndex slot, std::uint32_t seen) const {
  const auto found = deleted_at_.find(slot);
  if (found == deleted_at_.end() || found->second <= seen) return nullptr;
  // Walk back from the slot's latest loss to the first one after `seen`.
  std::uint32_t at = found->second;
  for (;;) {
    const auto deletion = deletions_.find(std::pair{slot, at});
    if (deletion == deletions_.end()) return nullptr;
    if (deletion->second.previous <= seen) return &deletion->second;
    at = deletion->second.previous;
  }
}

std::optional<Value> NodeSlotDeletions::deleted_id(const NodeBinding& binding) const {
  if (!binding.stamped() || !deleted_any_.load(std::memory_order_acquire)) return std::nullopt;
  const std::lock_guard guard(lock_);
  const Deletion* deletion = first_deletion_after(binding.node, binding.deletions_seen);
  if (deletion == nullptr) return std::nullopt;
  return deletion->id;
}

std::optional<std::string> NodeSlotDeletions::deleted_type(NodeIndex slot, std::uint32_t seen) const {
  if (!deleted_any_.load(std::memory_order_acquire)) return std::nullopt;
  const std::lock_guard guard(lock_);
  const Deletion* deletion = first_deletion_after(slot, seen);
  if (deletion == nullptr) return std::nullopt;
  return deletion->type;
}

// The nodes of a path are stamped like node bindings.
void stamp_node_bindings(const NodeSlotDeletions& deletions, std::vector<ResultRow>& rows) {
  // Read once, so all rows get the same mark. Marks already set are kept: raising an older one
  // would hide the deletions made since.
  const std::uint32_t now = deletions.count();
  for (ResultRow& row : rows) {
    row.node_bindings.for_each_payload([now](NodeBinding& binding) {
      if (!binding.stamped()) binding.deletions_seen = now;
    });
    // A relationship list yields no nodes, and its steps must keep comparing equal to a fresh match's.
    row.path_bindings.for_each_payload([now](PathBinding& path) {
      if (path.is_relationship_list) return;
      for (PathStep& step : path.steps)
        if (step.deletions_seen == NodeBinding::kUnstamped) step.deletions_seen = now;
    });
  }
}

}  // namespace tessel::graph::languages::cypher::executor::expression
