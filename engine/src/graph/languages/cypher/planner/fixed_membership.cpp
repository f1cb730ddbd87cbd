#include "graph/languages/cypher/planner/fixed_membership.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "graph/languages/cypher/planner/plan_time_values.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The value a list member has on every row, when it has one that needs no evaluation.
std::optional<Value> fixed_value(const Expression& e, const param::QueryParams& params) {
  if (auto known = constant_value_of(e, params)) return known;
  if (const auto* negate = e.as<expr::Negate>()) {
    const auto* literal = negate->operand->as<expr::Literal>();
    if (literal == nullptr) return std::nullopt;
    const Value& v = literal->value;
    if (v.is(ValueKind::Int64) && v.as_int64() != std::numeric_limits<std::int64_t>::min())
      return Value::int64(-v.as_int64());
    if (v.is(ValueKind::Float64)) return Value::float64(-v.as_float64());
    return std::nullopt;
  }
  if (const auto* list = e.as<expr::ListLiteral>()) {
    Value::List items;
    items.reserve(list->items.size());
    for (const Expression& item : list->items) {
      auto v = fixed_value(item, params);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value::list(std::move(items));
  }
  return std::nullopt;
}

}  // namespace

std::optional<FixedMembership> fixed_membership(const Predicate& p, const param::QueryParams& params) {
  if (const auto* in = p.as<pred::In>()) {
    FixedMembership out{&*in->expr, {}};
    out.members.reserve(in->list.size());
    for (const Expression& item : in->list) {
      auto v = fixed_value(item, params);
      if (!v) return std::nullopt;
      out.members.push_back(std::move(*v));
    }
    return out;
  }
  if (const auto* in = p.as<pred::InExpression>()) {
    // Only a parameter that holds a list: any other value keeps the evaluation's own reading and error.
    const auto* parameter = in->list_expr->as<expr::Parameter>();
    if (parameter == nullptr) return std::nullopt;
    const auto it = params.find(parameter->name);
    if (it == params.end() || !it->second.is(ValueKind::List)) return std::nullopt;
    return FixedMembership{&*in->expr, it->second.as_list()};
  }
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::planner
