#include "graph/languages/cypher/planner/counted_ends.hpp"

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/planner/join_order.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

const NodePattern* node_element(const Pattern& pattern, std::size_t position) {
  return position < pattern.elements.size() ? std::get_if<NodePattern>(&pattern.elements[position].v) : nullptr;
}

// The variable the first grouping key reads (a bare variable or a property's owner); none without keys.
const std::string* group_variable(const std::vector<ReturnItem>& items) {
  for (const ReturnItem& item : items) {
    if (contains_aggregate(item.expression)) continue;
    if (const auto* v = item.expression.as<expr::Variable>()) return &v->name;
    if (const auto* p = item.expression.as<expr::PropertyAccess>()) return &p->variable;
  }
  return nullptr;
}

bool has_keys(const std::vector<ReturnItem>& items) {
  for (const ReturnItem& item : items)
    if (!contains_aggregate(item.expression)) return true;
  return false;
}

// `filters`: the relationship filters of the step's hints, which the turned pattern takes with it.
CountedEnd counted_from(const Pattern& pattern, const std::vector<PlacedEdgeFilter>& filters, bool from_last,
                        std::string variable) {
  CountedEnd end{std::move(variable), std::nullopt, {}};
  if (from_last) {
    Pattern turned = pattern;
    end.reversed_filters = filters;
    // The step holds no moved node condition: the WHERE they come from stays between the MATCH and the
    // projection, and the fusion takes only a MATCH the projection follows.
    std::vector<PlacedCondition> no_conditions;
    reverse_pattern(turned, 0, end.reversed_filters, no_conditions);
    end.reversed_pattern = Owned<Pattern>(std::move(turned));
  }
  return end;
}

// `keyless_count`: without keys the count runs from the first node with a variable, else from the last.
std::optional<CountedEnd> counted_end(const Pattern& pattern, const std::vector<PlacedEdgeFilter>& filters,
                                      const std::vector<ReturnItem>& items, bool keyless_count) {
  const NodePattern* first = node_element(pattern, 0);
  const NodePattern* last = node_element(pattern, pattern.elements.size() - 1);
  if (first == nullptr || last == nullptr) return std::nullopt;
  if (keyless_count && !has_keys(items)) {
    if (first->variable) return counted_from(pattern, filters, false, *first->variable);
    if (last->variable) return counted_from(pattern, filters, true, *last->variable);
    return std::nullopt;
  }
  const std::string* variable = group_variable(items);
  if (variable == nullptr || pattern.elements.size() < 3) return std::nullopt;
  if (first->variable == *variable) return counted_from(pattern, filters, false, *variable);
  if (last->variable == *variable) return counted_from(pattern, filters, true, *variable);
  return std::nullopt;
}

}  // namespace

void decide_counted_ends(std::vector<PlanStep>& steps) {
  for (PlanStep& step : steps) {
    if (auto* ret = step.as<fused::MatchReturnAggregate>()) {
      ret->counted_end = counted_end(ret->match->patterns.front(), step.match_hints.edge_filters,
                                     ret->projection->items, true);
    } else if (auto* with = step.as<fused::MatchWithAggregate>()) {
      with->counted_end = counted_end(with->match->patterns.front(), step.match_hints.edge_filters,
                                      with->projection->items, false);
    }
  }
}

}  // namespace tessel::graph::languages::cypher::planner
