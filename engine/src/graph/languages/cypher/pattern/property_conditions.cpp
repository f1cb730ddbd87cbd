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

// The condition with a row-dependent or parameter equality made `Equals`, inside a null-or wrapper too;
// none when it names a missing parameter.
Outcome<std::optional<PropertyMatcher>> resolve_condition(const PatternMatcher& m, const PropertyMatcher& condition) {
  if (const auto* wrapped = std::get_if<matcher::NullOr>(&condition.v)) {
    auto inner = resolve_condition(m, *wrapped->inner);
    if (!inner) return executor::fail(std::move(inner.error()));
    // A missing parameter inside still lets a null property through; the wrapper is kept as written.
    if (!*inner) return std::optional<PropertyMatcher>(condition);
    return std::optional<PropertyMatcher>(PropertyMatcher{matcher::NullOr{Owned<PropertyMatcher>(std::move(**inner))}});
  }
  if (condition.v.index() > 4) return std::optional<PropertyMatcher>(condition);
  auto wanted = condition_value(m, condition);
  if (!wanted) return executor::fail(std::move(wanted.error()));
  if (!*wanted) return std::optional<PropertyMatcher>();
  return std::optional<PropertyMatcher>(PropertyMatcher{matcher::Equals{std::move(**wanted)}});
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
  return properties.tester.matches(m.graph(), m.ex->params, node, properties.conditions);
}

}  // namespace tessel::graph::languages::cypher::pattern
