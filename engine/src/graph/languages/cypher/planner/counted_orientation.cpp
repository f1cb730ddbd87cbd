/*
 * Finds the fused aggregates whose count should run from the last node of their pattern, and gives
 * each a reversed copy of it. orient_counted_patterns visits the steps, counts_from_last picks the
 * end from the projection's items, and reversed_if makes the copy. The written pattern is never
 * changed.
 */
#include "graph/languages/cypher/planner/counted_orientation.hpp"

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
    // A key of another shape, such as a function call, is passed over and the next item is tried.
    if (const auto* p = item.expression.as<expr::PropertyAccess>()) return &p->variable;
  }
  return nullptr;
}

bool has_keys(const std::vector<ReturnItem>& items) {
  for (const ReturnItem& item : items)
    if (!contains_aggregate(item.expression)) return true;
  return false;
}

// Whether the count runs from the pattern's last node. `keyless_count`: without keys the count runs from the
// first node with a variable.
bool counts_from_last(const Pattern& pattern, const std::vector<ReturnItem>& items, bool keyless_count) {
  const NodePattern* first = node_element(pattern, 0);
  // For an empty pattern the subtraction wraps to the largest size_t, which node_element's range
  // test turns into null.
  const NodePattern* last = node_element(pattern, pattern.elements.size() - 1);
  // A count without keys over (:A)-[:R]->(b) runs from b, while (a)-[:R]->(b) keeps its order.
  if (keyless_count && !has_keys(items))
    return (first == nullptr || !first->variable) && last != nullptr && last->variable;
  const std::string* variable = group_variable(items);
  if (variable == nullptr || first == nullptr || last == nullptr || pattern.elements.size() < 3) return false;
  // The first node wins when both ends carry the name. An unnamed end never equals it.
  return first->variable != *variable && last->variable == *variable;
}

std::optional<Owned<Pattern>> reversed_if(bool from_last, const Pattern& pattern) {
  if (!from_last) return std::nullopt;
  Pattern turned = pattern;
  reverse_pattern(turned);
  return Owned<Pattern>(std::move(turned));
}

}  // namespace

void orient_counted_patterns(std::vector<PlanStep>& steps) {
  for (PlanStep& step : steps) {
    if (auto* ret = step.as<fused::MatchReturnAggregate>()) {
      const Pattern& pattern = ret->match_clause->patterns.front();
      ret->reversed_pattern = reversed_if(counts_from_last(pattern, ret->return_clause->items, true), pattern);
    } else if (auto* with = step.as<fused::MatchWithAggregate>()) {
      const Pattern& pattern = with->match_clause->patterns.front();
      // Passing false means a WITH without keys finds no group variable and is not turned.
      with->reversed_pattern = reversed_if(counts_from_last(pattern, with->with_clause->items, false), pattern);
    }
  }
}

}  // namespace tessel::graph::languages::cypher::planner
