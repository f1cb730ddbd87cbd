#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/executor/expression/node_incarnation.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/storage/names/interner.hpp"

// Relationship slots are reused: a statement may delete a relationship and create another in the same slot.
// A relationship bound earlier in the statement must then not silently denote the newcomer, so every binding
// is stamped with the slot's generation when it is made and checked against the current one when it is used.
// Statements without a tracker (every read statement) stamp nothing and every check passes.
namespace tessel::graph::languages::cypher::executor::expression {

// The identities of one statement's relationships, shared by its readers and writers. Every lookup takes
// the identity lock for one map access; no caller holds it while reading the graph.
class IdentityTracker {
 public:
  // `statement_nonce` must differ between statements that can see each other's relationship values.
  explicit IdentityTracker(std::uint64_t statement_nonce) noexcept : nonce_(statement_nonce) {}

  IdentityTracker(const IdentityTracker&) = delete;
  IdentityTracker& operator=(const IdentityTracker&) = delete;

  std::uint64_t statement_nonce() const noexcept { return nonce_; }

  // The slot's current generation; 0 for a slot the statement never deleted from.
  std::uint32_t generation(EdgeIndex edge) const;

  // The type of the incarnation of `edge` that ended at `generation`, when this statement retired it.
  std::optional<storage::InternedKey> retired_type(EdgeIndex edge, std::uint32_t generation) const;
  bool has_retired() const;
  // The number of retirements so far: a step that leaves it unchanged ended no relationship.
  std::uint64_t retirements() const;
  // Adds the slot of every retirement after the first `retirements` to `into`.
  void edges_retired_after(std::uint64_t retirements, hashing::FlatHashSet<EdgeIndex>& into) const;

  // The deletion's step: the slot's current incarnation ends (its type kept for bindings that still name it)
  // and the slot moves to the next generation. A slot at the last generation cannot be reused safely.
  std::expected<void, std::string> retire(EdgeIndex edge, storage::InternedKey type);

  // The statement's node deletions, against which node bindings are checked.
  NodeSlotDeletions& node_deletions() noexcept { return nodes_; }
  const NodeSlotDeletions& node_deletions() const noexcept { return nodes_; }

 private:
  NodeSlotDeletions nodes_;
  mutable std::mutex lock_;
  // Until the first retirement every slot is at generation 0, which every match of the statement stamps:
  // those stamps skip the lock. Set (under the lock) before the first generation moves.
  std::atomic<bool> retired_any_{false};
  const std::uint64_t nonce_;
  // The slot of each retirement, in order.
  std::vector<EdgeIndex> retired_in_order_;
  hashing::FlatHashMap<EdgeIndex, std::uint32_t> generations_;
  hashing::FlatHashMap<std::pair<EdgeIndex, std::uint32_t>, storage::InternedKey> retired_;
};

// The stamp of a relationship bound now; none without a tracker.
std::optional<RelationshipIncarnation> relationship_incarnation_of(const IdentityTracker* tracker, EdgeIndex edge);

// Whether a binding (its stamp and relationship index) still denotes the relationship it was made for:
// always without a tracker; never for an unstamped binding under a tracker; otherwise when the stamp's
// nonce is this statement's and its generation the slot's current one.
bool edge_binding_incarnation_current(const IdentityTracker* tracker,
                                      const std::optional<RelationshipIncarnation>& incarnation, EdgeIndex edge);

inline bool edge_binding_incarnation_current(const IdentityTracker* tracker, const EdgeBinding& binding) {
  return edge_binding_incarnation_current(tracker, binding.incarnation, binding.edge);
}

// Whether a node binding still names the node it was made for: always without a tracker (no statement that
// reads only can free a slot).
inline bool node_binding_current(const IdentityTracker* tracker, const NodeBinding& binding) {
  return tracker == nullptr || tracker->node_deletions().current(binding);
}

// A name the row binds as a node, and whether the binding still names that node. Every read through a node
// binding asks here: a binding whose node the statement deleted reads as that deleted node (no labels, no
// properties, no relationships), also when a later node took its slot. Costs one map probe under the
// identity lock once the statement has deleted a node, nothing before; never allocates.
struct BoundNode {
  NodeIndex node = 0;
  bool live = true;
};

inline std::optional<BoundNode> bound_node_of(const IdentityTracker* tracker, const ResultRow& row,
                                              std::string_view name) {
  const NodeBinding* binding = row.node_binding(name);
  if (binding == nullptr) return std::nullopt;
  return BoundNode{binding->node, node_binding_current(tracker, *binding)};
}

// The id a binding's node had when the statement deleted it; none while the binding names a node of the graph.
inline std::optional<Value> deleted_node_id(const IdentityTracker* tracker, const NodeBinding& binding) {
  return tracker == nullptr ? std::nullopt : tracker->node_deletions().deleted_id(binding);
}

// The slot of a node binding that still names its node; none for an unbound name and for a deleted node.
inline std::optional<NodeIndex> live_node_of(const IdentityTracker* tracker, const ResultRow& row,
                                             std::string_view name) {
  const auto bound = bound_node_of(tracker, row, name);
  return bound && bound->live ? std::optional<NodeIndex>(bound->node) : std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
