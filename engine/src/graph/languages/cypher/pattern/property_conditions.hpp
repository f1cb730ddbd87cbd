#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_property_tester.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"

// Inline property maps of node and relationship patterns: `{name: 'x'}`, `{id: $id}`, `{owner: other.name}`.
// A condition that names a parameter, a row variable or an expression is first made a plain value against
// the matcher's row; the stored value must then equal it under the engine's value equality (numbers across
// kinds, texts against the dates they spell; Null equals nothing).
namespace tessel::graph::languages::cypher::pattern {

// The value the condition asks for; none when it can never hold (a missing parameter). An expression that
// fails to evaluate is an error.
Outcome<std::optional<datatypes::Value>> condition_value(const PatternMatcher& m, const PropertyMatcher& condition);

// An element's whole set of conditions as the matcher tests them (element_conditions.hpp): its own map's
// equalities, each made a plain `Equals` once against the row and the parameters so that a scan over many
// nodes evaluates nothing per node, and the conditions the planner moved into it (`MatchHints`). An equality
// that can never hold (a missing parameter) leaves `never` set.
struct ResolvedProperties {
  PatternConditions conditions;
  bool never = false;
  // The column filter of the node type last tested, for callers that test nodes one at a time.
  mutable NodePropertyTester tester;

  // The value an `Equals` condition asks for, for index lookups; null for any other condition.
  static const datatypes::Value* equality_value(const ElementCondition& condition) {
    const auto* eq = std::get_if<condition::Equals>(&condition.v);
    return eq != nullptr ? &eq->value : nullptr;
  }
};
// `moved`: the element's conditions of the step's hints (`PatternHints::conditions_of`), empty for a pattern
// no MATCH step holds.
Outcome<ResolvedProperties> resolve_properties(const PatternMatcher& m, const std::optional<PropertyMatchers>& written,
                                               std::span<const PlacedCondition> moved);
bool node_matches_resolved(const PatternMatcher& m, NodeIndex node, const ResolvedProperties& properties);

}  // namespace tessel::graph::languages::cypher::pattern
