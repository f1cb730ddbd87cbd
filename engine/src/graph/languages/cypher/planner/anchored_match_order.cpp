/*
 * Builds the sort key that ranks a MATCH clause by whether an id known in advance pins an end of
 * its patterns. A pinned node in the middle of a pattern does not count, since matching is
 * anchored here only at the first or last element.
 */
#include "graph/languages/cypher/planner/anchored_match_order.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher::planner {

namespace {

// Only a value known before the match runs pins the node; an id equal to another variable or expression does not.
bool pins_id(const PatternElement& element) {
  const auto* node = std::get_if<NodePattern>(&element.v);
  if (node == nullptr || !node->properties) return false;
  const auto id = node->properties->find("id");
  if (id == node->properties->end()) return false;
  return std::holds_alternative<matcher::Equals>(id->second.v) ||
         std::holds_alternative<matcher::EqualsParam>(id->second.v);
}

bool is_anchored(const Pattern& pattern) {
  if (pattern.elements.empty()) return false;
  return pins_id(pattern.elements.front()) || pins_id(pattern.elements.back());
}

}  // namespace

std::expected<std::pair<bool, std::size_t>, std::string> anchored_match_order_key(const std::vector<PlanStep>& clauses,
                                                                                   std::size_t position) {
  const KeptMatch match =
      position < clauses.size() ? clauses[position].kept_required_match() : KeptMatch();
  if (!match) return std::unexpected("internal error: entered unreachable code");
  // The empty test is needed because all_of is true over no patterns.
  const bool anchored = !match->patterns.empty() && std::all_of(match->patterns.begin(), match->patterns.end(), is_anchored);
  // The flag is negated because false sorts before true: an anchored clause at position 4 gives
  // (false, 4), ahead of (true, 0).
  return std::pair{!anchored, position};
}

}  // namespace tessel::graph::languages::cypher::planner
