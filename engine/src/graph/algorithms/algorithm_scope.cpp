#include "graph/algorithms/algorithm_scope.hpp"

#include <algorithm>
#include <chrono>

namespace tessel::graph::algorithms {

bool RunLimits::reached() const noexcept {
  if (deadline && std::chrono::steady_clock::now() > *deadline) return true;
  return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0;
}

std::optional<TypeKeys> intern_type_names(const std::optional<std::vector<std::string>>& names) {
  if (!names) return std::nullopt;
  TypeKeys keys;
  keys.reserve(names->size());
  for (const std::string& name : *names) keys.push_back(storage::InternedKey::from_name(name));
  return keys;
}

void sort_by_descending_score(std::vector<ScoredNode>& scores) {
  // A stable merge sort: it needs no strict weak order, so NaN scores cannot break it, and equal scores keep
  // node-list order at every length.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const ScoredNode& a, const ScoredNode& b) { return a.score > b.score; });
}

}  // namespace tessel::graph::algorithms
