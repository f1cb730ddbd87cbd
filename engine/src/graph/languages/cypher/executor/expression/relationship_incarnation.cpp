/*
 * Counts, for each relationship slot, how often the statement has retired its occupant, so that a
 * stamp taken earlier can be told from the slot's present state. Retiring files the old type,
 * advances the counter and logs the slot under one lock. The generation and log readers skip that
 * lock while the atomic flag shows no retirement; the type lookups take it regardless.
 */
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

#include <limits>

namespace tessel::graph::languages::cypher::executor::expression {

std::uint32_t IdentityTracker::generation(EdgeIndex edge) const {
  if (!retired_any_.load(std::memory_order_acquire)) return 0;
  const std::lock_guard guard(lock_);
  const auto found = generations_.find(edge);
  return found == generations_.end() ? 0 : found->second;
}

std::optional<storage::InternedKey> IdentityTracker::retired_type(EdgeIndex edge, std::uint32_t generation) const {
  const std::lock_guard guard(lock_);
  const auto found = retired_.find(std::pair{edge, generation});
  if (found == retired_.end()) return std::nullopt;
  return found->second;
}

bool IdentityTracker::has_retired() const {
  const std::lock_guard guard(lock_);
  return !retired_.empty();
}

std::uint64_t IdentityTracker::retirements() const {
  if (!retired_any_.load(std::memory_order_acquire)) return 0;
  const std::lock_guard guard(lock_);
  return retired_in_order_.size();
}

void IdentityTracker::edges_retired_after(std::uint64_t retirements, hashing::FlatHashSet<EdgeIndex>& into) const {
  if (!retired_any_.load(std::memory_order_acquire)) return;
  const std::lock_guard guard(lock_);
  // The earlier count serves as an index into the log. With slots 7, 3, 7 logged and a count of 1,
  // slots 3 and 7 are added; a count equal to the log's size adds nothing.
  for (std::size_t i = static_cast<std::size_t>(retirements); i < retired_in_order_.size(); ++i)
    into.insert(retired_in_order_[i]);
}

std::expected<void, std::string> IdentityTracker::retire(EdgeIndex edge, storage::InternedKey type) {
  const std::lock_guard guard(lock_);
  std::uint32_t& current = generations_.try_emplace(edge, 0).first->second;
  // Refused before anything is changed: wrapping to 0 would make the slot's first stamps current
  // again.
  if (current == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected("relationship slot " + std::to_string(edge) + " incarnation overflow");
  retired_any_.store(true, std::memory_order_release);
  // Filed under the generation that is ending, before the increment. The first retirement of slot
  // 5 stores its type under (5, 0) and moves the slot to 1, so bindings stamped 0 can still find
  // the type.
  retired_.insert_or_assign(std::pair{edge, current}, type);
  ++current;
  retired_in_order_.push_back(edge);
  return {};
}

std::optional<RelationshipIncarnation> relationship_incarnation_of(const IdentityTracker* tracker, EdgeIndex edge) {
  if (tracker == nullptr) return std::nullopt;
  return RelationshipIncarnation{tracker->statement_nonce(), tracker->generation(edge)};
}

bool edge_binding_incarnation_current(const IdentityTracker* tracker,
                                      const std::optional<RelationshipIncarnation>& incarnation, EdgeIndex edge) {
  if (tracker == nullptr) return true;
  if (!incarnation) return false;
  return incarnation->statement_nonce == tracker->statement_nonce() &&
         incarnation->generation == tracker->generation(edge);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
