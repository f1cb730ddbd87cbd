#include "graph/languages/cypher/planner/fixed_hop_lowering.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"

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

// Whether the pattern's hops lower: some relationship has a lowerable length and the hops of the whole pattern
// are few enough.
bool lowers(const Pattern& pattern) {
  std::uint64_t hops = 0;
  bool any_lowerable = false;
  for (const PatternElement& element : pattern.elements) {
    const auto* edge = std::get_if<EdgePattern>(&element.v);
    if (edge == nullptr) continue;
    const std::uint64_t length = lowerable_length(*edge);
    any_lowerable = any_lowerable || length > 0;
    hops += length > 0 ? length : 1;
  }
  return any_lowerable && hops <= kMostHopsLowered;
}

bool lowers(const MatchClause& match) {
  return match.path_assignments.empty() && std::any_of(match.patterns.begin(), match.patterns.end(),
                                                       [](const Pattern& pattern) { return lowers(pattern); });
}

// The pattern with its fixed-length relationships as explicit hops.
Pattern lowered(const Pattern& pattern) {
  Pattern out;
  out.elements.reserve(pattern.elements.size() + 2);
  for (const PatternElement& element : pattern.elements) {
    const auto* edge = std::get_if<EdgePattern>(&element.v);
    const std::uint64_t length = edge != nullptr ? lowerable_length(*edge) : 0;
    if (length == 0) {
      out.elements.push_back(element);
      continue;
    }
    EdgePattern hop = *edge;
    hop.var_length.reset();
    for (std::uint64_t k = 0; k < length; ++k) {
      // A default element is a node with no variable, label or property.
      if (k > 0) out.elements.emplace_back();
      out.elements.push_back(PatternElement{hop});
    }
  }
  return out;
}

// The step's match with the lowered patterns becomes the one it runs; the clause as written keeps its
// variable-length relationships.
void lower_match(PlanStep& step, const MatchClause& current) {
  std::vector<Pattern> patterns;
  patterns.reserve(current.patterns.size());
  for (const Pattern& pattern : current.patterns) patterns.push_back(lowers(pattern) ? lowered(pattern) : pattern);
  StepMatch planned{std::move(patterns), current.path_assignments, std::nullopt};
  if (current.where_clause) planned.condition = copy_with_stack_guard(current.where_clause->predicate);
  step.plan_match(std::move(planned));
}

}  // namespace

void lower_fixed_var_length_hops(Plan& query, const PassContext&) {
  for (PlanStep& step : query.steps) {
    // Lowering adds elements; the places the relationship filters of the step's hints name would move.
    if (!step.match_hints.edge_filters.empty()) continue;
    const MatchClause* match = kept_match(step);
    if (match != nullptr && lowers(*match)) lower_match(step, *match);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
