/*
 * Resolves the property conditions of one pattern element and tests nodes against the result.
 * resolve_properties visits the element's own map together with the planner's conditions and calls
 * condition_value for each entry of the map, while planned conditions are taken over as they are.
 * node_matches_resolved then reads only the resolved set. An evaluation error makes the resolution
 * fail, whereas a condition without a value makes it succeed with a set that matches nothing.
 */
#include "graph/languages/cypher/pattern/property_conditions.hpp"

#include <span>
#include <type_traits>
#include <variant>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;

Outcome<std::optional<Value>> condition_value(const PatternMatcher& m, const PropertyMatcher& condition) {
  // Stands in when the matcher has no row, so the branches below can evaluate without testing for
  // null.
  static const executor::ResultRow kEmptyRow;
  const executor::ResultRow& row = m.row != nullptr ? *m.row : kEmptyRow;
  return std::visit(
      [&](const auto& c) -> Outcome<std::optional<Value>> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, matcher::Equals>) {
          return std::optional<Value>(c.value);
        } else if constexpr (std::is_same_v<T, matcher::EqualsParam>) {
          // No parameter map and no such name both give an empty optional, which is a success and
          // not an error. With `{id: $id}` and no `id` supplied, resolve_properties turns this
          // into `never`.
          if (m.ex->params == nullptr) return std::optional<Value>();
          const auto it = m.ex->params->find(c.name);
          if (it == m.ex->params->end()) return std::optional<Value>();
          return std::optional<Value>(it->second);
        } else if constexpr (std::is_same_v<T, matcher::EqualsVar>) {
          // The variable name is wrapped in an expression so that it takes the same evaluator, and
          // the same error path, as a full expression.
          auto v = executor::expression::evaluate_expression(*m.ex, Expression{expr::Variable{c.name}}, row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        } else if constexpr (std::is_same_v<T, matcher::EqualsNodeProp>) {
          auto v = executor::expression::evaluate_expression(*m.ex, Expression{expr::PropertyAccess{c.var, c.prop}},
                                                             row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        } else if constexpr (std::is_same_v<T, matcher::EqualsExpr>) {
          auto v = executor::expression::evaluate_expression(*m.ex, *c.expr, row);
          if (!v) return executor::fail(std::move(v.error()));
          return std::optional<Value>(std::move(*v));
        }
      },
      condition.v);
}

Outcome<ResolvedProperties> resolve_properties(const PatternMatcher& m, const std::optional<PropertyMatchers>& written,
                                               std::span<const PlacedCondition> moved) {
  ResolvedProperties out;
  out.conditions.reserve((written ? written->size() : 0) + moved.size());
  std::optional<executor::Failure> failed;
  // The visitor can only answer true or false, so an error leaves through `failed` and is returned
  // after the visit. `own` is read only when `planned` is null.
  const auto take = [&](const std::string& property, const PropertyMatcher* own, const ElementCondition* planned) {
    if (planned != nullptr) {
      out.conditions.emplace_back(property, *planned);
      return true;
    }
    auto wanted = condition_value(m, *own);
    if (!wanted) {
      failed = std::move(wanted.error());
      return false;
    }
    // Conditions gathered before this one stay in `out`, so the set is incomplete once `never` is
    // set and must not be tested by itself.
    if (!*wanted) {
      out.never = true;
      return false;
    }
    // The first dereference opens the outcome, the second the optional; both were checked above.
    out.conditions.emplace_back(property, ElementCondition{condition::Equals{std::move(**wanted)}});
    return true;
  };
  visit_element_conditions(written, moved, take);
  if (failed) return executor::fail(std::move(*failed));
  return out;
}

bool node_matches_resolved(const PatternMatcher& m, NodeIndex node, const ResolvedProperties& properties) {
  // `never` has to be tested before the empty set. If the only condition is `{id: $id}` with `id`
  // missing, `conditions` is empty too, and the next line would accept every node.
  if (properties.never) return false;
  if (properties.conditions.empty()) return true;
  return properties.tester.matches(m.graph(), node, properties.conditions);
}

}  // namespace tessel::graph::languages::cypher::pattern
