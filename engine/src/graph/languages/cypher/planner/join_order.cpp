#include "graph/languages/cypher/planner/join_order.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "graph/languages/cypher/plan/rel_filter_peer.hpp"
#include "graph/languages/cypher/planner/cardinality_estimate.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

constexpr std::uint64_t kStartCostCeiling = std::numeric_limits<std::uint64_t>::max();
// A reversal must promise at least this factor; a near tie keeps the order the author wrote.
constexpr std::uint64_t kReverseFactor = 5;

void add_anchors(const PlanStep& step, std::set<std::string>& bound) {
  for (const auto& [variable, node] : step.match_hints.node_anchors) bound.insert(variable);
}

bool named_by_path(const MatchClause& match, std::size_t position) {
  return std::any_of(match.path_assignments.begin(), match.path_assignments.end(),
                     [&](const PathAssignment& path) { return path.pattern_index == position; });
}

// `hints`: the pattern's, whose moved conditions count with the ends' own maps.
bool should_reverse(const Pattern& pattern, const NodePattern& first, const NodePattern& last, PatternHints hints,
                    const PassContext& context, const std::set<std::string>& bound) {
  const std::uint64_t c_first =
      node_start_cost(first, hints.conditions_of(0), context.graph, bound, context.duplicate_ids);
  const std::uint64_t c_last = node_start_cost(last, hints.conditions_of(pattern.elements.size() - 1), context.graph,
                                               bound, context.duplicate_ids);
  const bool last_selective = is_selective_node(last, context.graph, bound);
  const bool first_selective = is_selective_node(first, context.graph, bound);
  if (!last_selective || first_selective) {
    if (c_last > kStartCostCeiling / kReverseFactor) return false;
    return kReverseFactor * c_last < c_first;
  }
  // Only the far end is an anchor: it wins unless it is clearly the larger side.
  if (c_first > kStartCostCeiling / kReverseFactor) return true;
  return c_last <= kReverseFactor * c_first;
}

// A variable-length relationship list is reported in the order the pattern walks it, so a pattern that names
// one keeps its written direction: reversing it would reverse the list the statement returns.
bool names_a_relationship_list(const Pattern& pattern) {
  return std::any_of(pattern.elements.begin(), pattern.elements.end(), [](const PatternElement& element) {
    const auto* edge = std::get_if<EdgePattern>(&element.v);
    return edge != nullptr && edge->variable && edge->var_length;
  });
}

}  // namespace

EdgeDirection flipped(EdgeDirection direction) {
  switch (direction) {
    case EdgeDirection::Outgoing: return EdgeDirection::Incoming;
    case EdgeDirection::Incoming: return EdgeDirection::Outgoing;
    case EdgeDirection::Both: break;
  }
  return EdgeDirection::Both;
}

namespace {

// Each relationship of the pattern pointing the other way, as it does once the pattern is read from its other end.
void flip_edges(Pattern& pattern) {
  for (PatternElement& element : pattern.elements) {
    auto* edge = std::get_if<EdgePattern>(&element.v);
    if (edge != nullptr) edge->direction = flipped(edge->direction);
  }
}

void turn_around(Pattern& pattern) {
  std::reverse(pattern.elements.begin(), pattern.elements.end());
  flip_edges(pattern);
}

// The hints follow the elements of pattern `place`, whose `size` elements are now read from the other end.
void reverse_hints(std::size_t place, std::size_t size, std::vector<PlacedEdgeFilter>& filters,
                   std::vector<PlacedCondition>& conditions) {
  const std::size_t last = size - 1;
  for (PlacedEdgeFilter& placed : filters) {
    if (placed.place.pattern != place) continue;
    placed.place.element = last - placed.place.element;
    // A filter's end tests name their node by its place beside the relationship; the flipped anchor keeps
    // them naming the same node now that the places have swapped.
    placed.filter.anchor = reversed_anchor(placed.filter.anchor);
  }
  sort_edge_filters(filters);
  for (PlacedCondition& placed : conditions)
    if (placed.place.pattern == place) placed.place.element = last - placed.place.element;
  sort_element_conditions(conditions);
}

// The step plans its MATCH with pattern `place` read from its other end, each element copied once into its new
// place rather than copied and turned around afterwards: reading a pattern from its other end is most of what a
// short statement's plan changes.
void plan_reversed(PlanStep& step, const MatchClause& match, std::size_t place) {
  StepMatch planned;
  planned.patterns.reserve(match.patterns.size());
  for (std::size_t k = 0; k < match.patterns.size(); ++k) {
    if (k != place) {
      planned.patterns.push_back(match.patterns[k]);
      continue;
    }
    const std::vector<PatternElement>& written = match.patterns[k].elements;
    Pattern& reversed = planned.patterns.emplace_back();
    reversed.elements.assign(written.rbegin(), written.rend());
    flip_edges(reversed);
  }
  planned.path_assignments = match.path_assignments;
  if (match.where_clause) planned.condition = match.where_clause->predicate;
  step.plan_match(std::move(planned));
}

}  // namespace

void reverse_pattern(Pattern& pattern, std::size_t place, std::vector<PlacedEdgeFilter>& filters,
                     std::vector<PlacedCondition>& conditions) {
  turn_around(pattern);
  reverse_hints(place, pattern.elements.size(), filters, conditions);
}

bool pattern_reads_variables(const Pattern& pattern) {
  const auto reads = [](const std::optional<PropertyMatchers>& properties) {
    if (!properties) return false;
    return std::any_of(properties->begin(), properties->end(), [](const auto& entry) {
      const auto& v = entry.second.v;
      return std::holds_alternative<matcher::EqualsVar>(v) || std::holds_alternative<matcher::EqualsNodeProp>(v) ||
             std::holds_alternative<matcher::EqualsExpr>(v);
    });
  };
  return std::any_of(pattern.elements.begin(), pattern.elements.end(), [&](const PatternElement& element) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) return reads(node->properties);
    // A relationship filter (held by the step's hints) reads no row: its end tests compare with a node of the
    // same hop, and its anchor keeps them on that node when the pattern is reversed.
    return reads(std::get<EdgePattern>(element.v).properties);
  });
}

void optimize_pattern_start_node(Plan& query, const PassContext& context) {
  std::set<std::string> bound;
  for (PlanStep& clause : query.steps) {
    const MatchClause* match = kept_match(clause);
    if (match == nullptr) {
      clause_bound_variables(clause, bound);
      continue;
    }
    add_anchors(clause, bound);
    // Costs read the bound set of the clauses before this one: patterns of one MATCH bind together.
    for (std::size_t k = 0; k < match->patterns.size(); ++k) {
      const Pattern& pattern = match->patterns[k];
      if (pattern.elements.size() < 3 || named_by_path(*match, k) || names_a_relationship_list(pattern) ||
          pattern_reads_variables(pattern))
        continue;
      const auto* first = std::get_if<NodePattern>(&pattern.elements.front().v);
      const auto* last = std::get_if<NodePattern>(&pattern.elements.back().v);
      if (first == nullptr || last == nullptr) continue;
      if (!should_reverse(pattern, *first, *last, pattern_hints_of(clause.match_hints, k), context, bound)) continue;
      // The step plans the pattern read from its other end; `match` is still the clause as it stood.
      const std::size_t size = pattern.elements.size();
      plan_reversed(clause, *match, k);
      reverse_hints(k, size, clause.match_hints.edge_filters, clause.match_hints.element_conditions);
      match = kept_match(clause);
    }
    collect_match_node_variables(*match, bound);
  }
}

void reorder_match_patterns(Plan& query, const PassContext& context) {
  // Only a MATCH of two patterns or more has an order to choose, and most statements have none.
  if (std::none_of(query.steps.begin(), query.steps.end(), [](const PlanStep& step) {
        const auto* match = step.as<MatchClause>();
        return match != nullptr && match->patterns.size() >= 2;
      }))
    return;
  std::set<std::string> bound;
  for (PlanStep& clause : query.steps) {
    const MatchClause* match = kept_match(clause);
    if (match == nullptr) continue;
    add_anchors(clause, bound);
    if (clause.as<MatchClause>() != nullptr && match->patterns.size() >= 2 && match->path_assignments.empty() &&
        std::none_of(match->patterns.begin(), match->patterns.end(), pattern_reads_variables)) {
      std::vector<std::uint64_t> keys;
      keys.reserve(match->patterns.size());
      for (std::size_t k = 0; k < match->patterns.size(); ++k) {
        const Pattern& pattern = match->patterns[k];
        const auto* first = pattern.elements.empty() ? nullptr : std::get_if<NodePattern>(&pattern.elements.front().v);
        keys.push_back(first != nullptr ? node_start_cost(*first, pattern_hints_of(clause.match_hints, k).conditions_of(0),
                                                          context.graph, bound, context.duplicate_ids)
                                        : kStartCostCeiling);
      }
      std::vector<std::size_t> order(keys.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      if (!std::is_sorted(order.begin(), order.end())) {
        std::vector<Pattern> reordered;
        reordered.reserve(order.size());
        for (const std::size_t position : order) reordered.push_back(match->patterns[position]);
        StepMatch planned{std::move(reordered), match->path_assignments, std::nullopt};
        if (match->where_clause) planned.condition = match->where_clause->predicate;
        clause.plan_match(std::move(planned));
        match = kept_match(clause);
        // Each relationship filter and node condition follows its pattern to the pattern's new place.
        std::vector<std::size_t> moved_to(order.size());
        for (std::size_t to = 0; to < order.size(); ++to) moved_to[order[to]] = to;
        for (PlacedEdgeFilter& placed : clause.match_hints.edge_filters)
          placed.place.pattern = moved_to[placed.place.pattern];
        sort_edge_filters(clause.match_hints.edge_filters);
        for (PlacedCondition& placed : clause.match_hints.element_conditions)
          placed.place.pattern = moved_to[placed.place.pattern];
        sort_element_conditions(clause.match_hints.element_conditions);
      }
    }
    collect_match_node_variables(*match, bound);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
