/*
 * Keeps name tables for pattern lists in a linked list that grows only at its head, and hands them
 * out as shared pointers. `names_of` searches without the mutex first; on a miss it takes the
 * mutex, searches what was added meanwhile, then builds and publishes a new node. Nodes are freed
 * only by the destructor, so a pointer read from `newest_` stays good for the store's life.
 */
#include "graph/languages/cypher/semantic/match_names_store.hpp"

namespace tessel::graph::languages::cypher {

MatchListNames::MatchListNames(const std::vector<Pattern>& patterns) {
  names_.reserve(patterns.size());
  for (const Pattern& pattern : patterns) names_.emplace_back(pattern);
}

bool MatchListNames::describes(const std::vector<Pattern>& patterns) const {
  if (patterns.size() != names_.size()) return false;
  for (std::size_t j = 0; j < patterns.size(); ++j)
    if (!names_[j].describes(patterns[j])) return false;
  return true;
}

MatchNamesStore::~MatchNamesStore() {
  // Relaxed is enough because no other call may overlap destruction.
  const Kept* kept = newest_.load(std::memory_order_relaxed);
  while (kept != nullptr) {
    const Kept* next = kept->next;
    delete kept;
    kept = next;
  }
}

const MatchNamesStore::Kept* MatchNamesStore::find(const Kept* from, const Kept* to,
                                                   const std::vector<Pattern>& patterns,
                                                   const std::shared_ptr<const void>* written) {
  // The address is only a shortcut. Once the clause is gone another object may take its address,
  // so an expired entry is passed over here and can be found only by its names below.
  if (written != nullptr)
    for (const Kept* kept = from; kept != to; kept = kept->next)
      if (kept->written_at == written->get() && !kept->written.expired()) return kept;
  for (const Kept* kept = from; kept != to; kept = kept->next)
    if (kept->names->describes(patterns)) return kept;
  return nullptr;
}

std::shared_ptr<const MatchListNames> MatchNamesStore::names_of(const std::vector<Pattern>& patterns,
                                                                const std::shared_ptr<const void>* written) {
  const Kept* seen = newest_.load(std::memory_order_acquire);
  if (const Kept* kept = find(seen, nullptr, patterns, written)) return kept->names;
  std::lock_guard hold(adding_);
  // Another plan may have added the list since.
  const Kept* newest = newest_.load(std::memory_order_acquire);
  // Nodes from `seen` on were searched before locking, so the walk stops there; when nothing was
  // added the range is empty.
  if (const Kept* kept = find(newest, seen, patterns, written)) return kept->names;
  auto* kept = new Kept{std::make_shared<const MatchListNames>(patterns), {}, nullptr, newest};
  if (written != nullptr) {
    kept->written = *written;
    kept->written_at = written->get();
  }
  // Published last: the release store pairs with the acquire loads, so a reader that sees the node
  // also sees its filled fields and `next`.
  newest_.store(kept, std::memory_order_release);
  return kept->names;
}

std::size_t MatchNamesStore::size() const {
  std::size_t count = 0;
  for (const Kept* kept = newest_.load(std::memory_order_acquire); kept != nullptr; kept = kept->next) ++count;
  return count;
}

}  // namespace tessel::graph::languages::cypher
