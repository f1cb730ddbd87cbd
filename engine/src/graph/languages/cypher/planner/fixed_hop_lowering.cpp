#include "graph/languages/cypher/planner/fixed_hop_lowering.hpp"

#include <utility>
#include <vector>

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::uint64_t kMostHopsLowered = 2;

// The fixed length of a relationship that may become explicit hops, or 0.
std::uint64_t lowerable_length(const EdgePattern& edge) {
  if (!edge.var_length || edge.variable || !edge.type_params.empty()) return 0;
  const auto [min_hops, max_hops] = *edge.var_length;
  if (min_hops != max_hops || min_hops == 0 || min_hops > kMostHopsLowered) return 0;
  return min_hops;
}

void lower_pattern(Pattern& pattern) {
  std::uint64_t hops = 0;
  bool any_lowerable = false;
  for (const PatternElement& element : pattern.elements) {
    const auto* edge = std::get_if<EdgePattern>(&element.v);
    if (edge == nullptr) continue;
    const std::uint64_t length = lowerable_length(*edge);
    any_lowerable = any_lowerable || length > 0;
    hops += length > 0 ? length : 1;
  }
  if (!any_lowerable || hops > kMostHopsLowered) return;

  std::vector<PatternElement> lowered;
  lowered.reserve(pattern.elements.size() + 2);
  for (PatternElement& element : pattern.elements) {
    auto* edge = std::get_if<EdgePattern>(&element.v);
    const std::uint64_t length = edge != nullptr ? lowerable_length(*edge) : 0;
    if (length == 0) {
      lowered.push_back(std::move(element));
      continue;
    }
    EdgePattern hop = std::move(*edge);
    hop.var_length.reset();
    for (std::uint64_t k = 0; k < length; ++k) {
      // A default element is a node with no variable, label or property.
      if (k > 0) lowered.emplace_back();
      lowered.push_back(PatternElement{hop});
    }
  }
  pattern.elements = std::move(lowered);
}

void lower_match(MatchClause& match) {
  if (!match.path_assignments.empty()) return;
  for (Pattern& pattern : match.patterns) lower_pattern(pattern);
}

}  // namespace

void lower_fixed_var_length_hops(Plan& query, const PassContext&) {
  for (PlanStep& clause : query.steps) {
    // Lowering adds elements; the places the relationship filters of the step's hints name would move.
    if (!clause.match_hints.edge_filters.empty()) continue;
    if (auto* match = clause.as<MatchClause>()) lower_match(*match);
    if (auto* optional = clause.as<OptionalMatchClause>()) lower_match(optional->match);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
