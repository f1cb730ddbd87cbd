/*
 * Node conditions exist in two forms, the pattern's own property matchers and the element
 * conditions planned for the step, and both are rebuilt here as ordinary predicates on
 * `variable.property`. Small builders make the comparisons, `moved_predicate` translates a planned
 * condition, and `inline_conditions_as_predicates` gathers the results for one node. `conjunction`
 * then folds such a list, with an optional remainder, into a single predicate.
 */
#include "graph/languages/cypher/planner/inline_conditions.hpp"

#include <type_traits>
#include <utility>
#include <vector>

namespace tessel::graph::languages::cypher::planner {

namespace {

Owned<Expression> property_of(const std::string& variable, const std::string& property) {
  return Owned<Expression>(Expression{expr::PropertyAccess{variable, property}});
}

Predicate compared(const std::string& variable, const std::string& property, ComparisonOp op, Expression value) {
  return Predicate{pred::Comparison{property_of(variable, property), op, Owned<Expression>(std::move(value))}};
}

Predicate literal_compared(const std::string& variable, const std::string& property, ComparisonOp op,
                           const datatypes::Value& value) {
  return compared(variable, property, op, Expression{expr::Literal{value}});
}

Predicate both(Predicate left, Predicate right) {
  return Predicate{pred::And{Owned<Predicate>(std::move(left)), Owned<Predicate>(std::move(right))}};
}

// `Match` must be a predicate record built from two expressions, the property and the text, in
// that order.
template <typename Match>
Predicate text_match(const std::string& variable, const std::string& property, const std::string& text) {
  return Predicate{Match{property_of(variable, property),
                         Owned<Expression>(Expression{expr::Literal{datatypes::Value::string(text)}})}};
}

// An equality of the node's own map; none for one made from the row.
std::optional<Predicate> equality_predicate(const std::string& v, const std::string& p, const PropertyMatcher& m) {
  if (const auto* x = std::get_if<matcher::Equals>(&m.v)) return literal_compared(v, p, ComparisonOp::Equals, x->value);
  // The parameter stays a parameter in the predicate, so its value is not needed here.
  if (const auto* x = std::get_if<matcher::EqualsParam>(&m.v))
    return compared(v, p, ComparisonOp::Equals, Expression{expr::Parameter{x->name}});
  // EqualsVar, EqualsNodeProp and EqualsExpr read the row.
  return std::nullopt;
}

// Handles every kind of planned condition, so unlike `equality_predicate` it has no failure
// result.
Predicate moved_predicate(const std::string& v, const std::string& p, const ElementCondition& c) {
  return std::visit(
      [&](const auto& x) -> Predicate {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, condition::Equals>) {
          return literal_compared(v, p, ComparisonOp::Equals, x.value);
        } else if constexpr (std::is_same_v<T, condition::In>) {
          // Written back as the IN it was read from; the set is made again once the passes are done.
          std::vector<Expression> members;
          members.reserve(x.set.values.size());
          for (const datatypes::Value& member : x.set.values) members.push_back(Expression{expr::Literal{member}});
          return Predicate{pred::In{property_of(v, p), std::move(members)}};
        } else if constexpr (std::is_same_v<T, condition::GreaterThan>) {
          return literal_compared(v, p, ComparisonOp::GreaterThan, x.value);
        } else if constexpr (std::is_same_v<T, condition::GreaterOrEqual>) {
          return literal_compared(v, p, ComparisonOp::GreaterThanEq, x.value);
        } else if constexpr (std::is_same_v<T, condition::LessThan>) {
          return literal_compared(v, p, ComparisonOp::LessThan, x.value);
        } else if constexpr (std::is_same_v<T, condition::LessOrEqual>) {
          return literal_compared(v, p, ComparisonOp::LessThanEq, x.value);
        } else if constexpr (std::is_same_v<T, condition::Range>) {
          // A range becomes two comparisons, each bound keeping its own inclusiveness: lower 3
          // inclusive with upper 7 exclusive gives `v.p >= 3 AND v.p < 7`.
          return both(
              literal_compared(v, p, x.lower_inclusive ? ComparisonOp::GreaterThanEq : ComparisonOp::GreaterThan,
                               x.lower),
              literal_compared(v, p, x.upper_inclusive ? ComparisonOp::LessThanEq : ComparisonOp::LessThan, x.upper));
        } else if constexpr (std::is_same_v<T, condition::StartsWith>) {
          return text_match<pred::StartsWith>(v, p, x.text);
        } else if constexpr (std::is_same_v<T, condition::EndsWith>) {
          return text_match<pred::EndsWith>(v, p, x.text);
        } else if constexpr (std::is_same_v<T, condition::Contains>) {
          return text_match<pred::Contains>(v, p, x.text);
        } else {
          // The remaining kind wraps another condition and also accepts a missing value: around `>
          // 5` it gives `v.p IS NULL OR v.p > 5`. The recursion translates the inner condition. A
          // new kind of condition needs its own branch above, since this one relies on `inner`.
          return Predicate{pred::Or{Owned<Predicate>(Predicate{pred::IsNull{property_of(v, p)}}),
                                    Owned<Predicate>(moved_predicate(v, p, *x.inner))}};
        }
      },
      c.v);
}

}  // namespace

std::optional<std::vector<Predicate>> inline_conditions_as_predicates(const NodePattern& node,
                                                                      std::span<const PlacedCondition> moved) {
  std::vector<Predicate> out;
  // This comes before the variable check so that an unnamed node without conditions gives an empty
  // list, meaning nothing to carry, rather than none, meaning the conditions cannot be expressed.
  if ((!node.properties || node.properties->empty()) && moved.empty()) return out;
  if (!node.variable) return std::nullopt;
  const auto add = [&](const std::string& property, const PropertyMatcher* own, const ElementCondition* planned) {
    // A planned condition takes precedence over the node's own matcher when both are passed for a
    // property; `own` is read only when there is no planned one.
    if (planned != nullptr) {
      out.push_back(moved_predicate(*node.variable, property, *planned));
      return true;
    }
    auto predicate = equality_predicate(*node.variable, property, *own);
    if (!predicate) return false;
    out.push_back(std::move(*predicate));
    return true;
  };
  // One untranslatable matcher discards the predicates gathered so far, since a partial list would
  // silently drop a condition.
  if (!visit_element_conditions(node.properties, moved, add)) return std::nullopt;
  return out;
}

std::optional<Predicate> conjunction(std::vector<Predicate> predicates, std::optional<Predicate> rest) {
  if (rest) predicates.push_back(std::move(*rest));
  std::optional<Predicate> out;
  // Nests to the left: a, b and a `rest` of c give `(a AND b) AND c`. A single predicate is
  // returned without an AND around it. The new conjunction is complete before it is assigned, so
  // moving out of `out` in the same statement is sound.
  for (Predicate& p : predicates) out = out ? both(std::move(*out), std::move(p)) : std::move(p);
  return out;
}

}  // namespace tessel::graph::languages::cypher::planner
