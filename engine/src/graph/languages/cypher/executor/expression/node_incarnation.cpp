#include "graph/languages/cypher/executor/expression/node_incarnation.hpp"

#include <limits>

namespace tessel::graph::languages::cypher::executor::expression {

std::uint32_t NodeSlotDeletions::count() const {
  if (!deleted_any_.load(std::memory_order_acquire)) return 0;
  const std::lock_guard guard(lock_);
  return count_;
}

std::expected<void, std::string> NodeSlotDeletions::record(std::span<const NodeIndex> nodes) {
  if (nodes.empty()) return {};
  const std::lock_guard guard(lock_);
  // The last count is the unstamped mark of bindings; a statement never gets near it.
  if (count_ + 1 >= NodeBinding::kUnstamped) return std::unexpected(std::string("node slot deletion count overflow"));
  ++count_;
  for (const NodeIndex node : nodes) deleted_at_.insert_or_assign(node, count_);
  deleted_any_.store(true, std::memory_order_release);
  return {};
}

bool NodeSlotDeletions::current(const NodeBinding& binding) const {
  if (!binding.stamped() || !deleted_any_.load(std::memory_order_acquire)) return true;
  const std::lock_guard guard(lock_);
  const auto found = deleted_at_.find(binding.node);
  return found == deleted_at_.end() || found->second <= binding.deletions_seen;
}

void stamp_node_bindings(const NodeSlotDeletions& deletions, std::vector<ResultRow>& rows) {
  const std::uint32_t now = deletions.count();
  for (ResultRow& row : rows)
    row.node_bindings.for_each_payload([now](NodeBinding& binding) {
      if (!binding.stamped()) binding.deletions_seen = now;
    });
}

}  // namespace tessel::graph::languages::cypher::executor::expression
