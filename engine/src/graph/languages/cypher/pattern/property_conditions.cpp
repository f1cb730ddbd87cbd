#include "graph/languages/cypher/pattern/property_conditions.hpp"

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
  static const executor::ResultRow kEmptyRow;
  const executor::ResultRow& row = m.row != nullptr ? *m.row : kEmptyRow;
  return std::visit(
      [&](const auto& c) -> Outcome<std::optional<Value>> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, matcher::Equals>) {
          return std::optional<Value>(c.value);
        } else if constexpr (std::is_same_v<T, matcher::EqualsParam>) {
          if (m.ex->params == nullptr) return std::optional<Value>();
          const auto it = m.ex->params->find(c.name);
          if (it == m.ex->params->end()) return std::optional<Value>();
          return std::optional<Value>(it->second);
        } else if constexpr (std::is_same_v<T, matcher::EqualsVar>) {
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
        } else {
          // Membership, range, text and null-or conditions are made by planner passes this read path does
          // not run; meeting one means a statement reached the matcher in a form it cannot answer.
          return executor::fail("property condition of this form is not supported by the read path");
        }
      },
      condition.v);
}

namespace {

// The planner's form of a condition as the matcher tests it; none for an equality form, which reads the row
// or the parameters first.
std::optional<ElementCondition> planned_condition(const PropertyMatcher& written) {
  return std::visit(
      [](const auto& c) -> std::optional<ElementCondition> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, matcher::In>) return ElementCondition{condition::In{c.set}};
        else if constexpr (std::is_same_v<T, matcher::GreaterThan>) return ElementCondition{condition::GreaterThan{c.value}};
        else if constexpr (std::is_same_v<T, matcher::GreaterOrEqual>)
          return ElementCondition{condition::GreaterOrEqual{c.value}};
        else if constexpr (std::is_same_v<T, matcher::LessThan>) return ElementCondition{condition::LessThan{c.value}};
        else if constexpr (std::is_same_v<T, matcher::LessOrEqual>) return ElementCondition{condition::LessOrEqual{c.value}};
        else if constexpr (std::is_same_v<T, matcher::Range>)
          return ElementCondition{condition::Range{c.lower, c.lower_inclusive, c.upper, c.upper_inclusive}};
        else if constexpr (std::is_same_v<T, matcher::StartsWith>) return ElementCondition{condition::StartsWith{c.text}};
        else if constexpr (std::is_same_v<T, matcher::Contains>) return ElementCondition{condition::Contains{c.text}};
        else if constexpr (std::is_same_v<T, matcher::EndsWith>) return ElementCondition{condition::EndsWith{c.text}};
        else return std::nullopt;
      },
      written.v);
}

// The condition the matcher tests, a row-dependent or parameter equality made `Equals`, inside a null-or
// wrapper too; none when it names a missing parameter.
Outcome<std::optional<ElementCondition>> resolve_condition(const PatternMatcher& m, const PropertyMatcher& written) {
  if (const auto* wrapped = std::get_if<matcher::NullOr>(&written.v)) {
    auto inner = resolve_condition(m, *wrapped->inner);
    if (!inner) return executor::fail(std::move(inner.error()));
    // The matcher's null-or holds the planner's forms only; the planner writes none around a parameter.
    if (!*inner) return executor::fail("property condition of this form is not supported by the read path");
    return std::optional<ElementCondition>(ElementCondition{condition::NullOr{Owned<ElementCondition>(std::move(**inner))}});
  }
  if (auto planned = planned_condition(written)) return std::optional<ElementCondition>(std::move(*planned));
  auto wanted = condition_value(m, written);
  if (!wanted) return executor::fail(std::move(wanted.error()));
  if (!*wanted) return std::optional<ElementCondition>();
  return std::optional<ElementCondition>(ElementCondition{condition::Equals{std::move(**wanted)}});
}

}  // namespace

Outcome<ResolvedProperties> resolve_properties(const PatternMatcher& m, const PropertyMatchers& properties) {
  ResolvedProperties out;
  out.conditions.reserve(properties.size());
  for (const auto& [name, condition] : properties) {
    auto resolved = resolve_condition(m, condition);
    if (!resolved) return executor::fail(std::move(resolved.error()));
    if (!*resolved) {
      out.never = true;
      return out;
    }
    out.conditions.emplace_back(name, std::move(**resolved));
  }
  return out;
}

bool node_matches_resolved(const PatternMatcher& m, NodeIndex node, const ResolvedProperties& properties) {
  if (properties.never) return false;
  if (properties.conditions.empty()) return true;
  return properties.tester.matches(m.graph(), node, properties.conditions);
}

}  // namespace tessel::graph::languages::cypher::pattern
