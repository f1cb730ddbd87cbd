#include "graph/languages/cypher/planner/literal_sets.hpp"

#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/planner/plan_time_values.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The value a list member has on every row, when it has one that needs no evaluation: a literal, a supplied
// parameter, a negated number literal (the tokenizer writes -1 as a negation of 1) or a list of such. None
// for anything else, which keeps the IN as written and its errors where the rows report them.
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

std::optional<std::vector<Value>> fixed_members(const std::vector<Expression>& items, const param::QueryParams& params) {
  std::vector<Value> members;
  members.reserve(items.size());
  for (const Expression& item : items) {
    auto v = fixed_value(item, params);
    if (!v) return std::nullopt;
    members.push_back(std::move(*v));
  }
  return members;
}

void prepare_in_place(Predicate& p, const param::QueryParams& params) {
  if (auto* in = std::get_if<pred::In>(&p.v)) {
    if (auto members = fixed_members(in->list, params)) {
      p = Predicate{pred::InLiteralSet{std::move(in->expr), MembershipSet::from_values(std::move(*members))}};
    }
    return;
  }
  if (auto* in = std::get_if<pred::InExpression>(&p.v)) {
    // Only a parameter that holds a list: any other value keeps the evaluation's own reading and error.
    const auto* parameter = in->list_expr->as<expr::Parameter>();
    if (parameter == nullptr) return;
    const auto it = params.find(parameter->name);
    if (it == params.end() || !it->second.is(ValueKind::List)) return;
    p = Predicate{pred::InLiteralSet{std::move(in->expr), MembershipSet::from_values(it->second.as_list())}};
    return;
  }
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> || std::is_same_v<T, pred::Xor>) {
          prepare_in_place(*x.left, params);
          prepare_in_place(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          prepare_in_place(*x.operand, params);
        }
      },
      p.v);
}

void prepare_where(std::optional<WhereClause>& where, const param::QueryParams& params) {
  if (where) prepare_in_place(where->predicate, params);
}

}  // namespace

Predicate prepare_literal_sets(Predicate predicate, const param::QueryParams& params) {
  prepare_in_place(predicate, params);
  return predicate;
}

void prepare_literal_sets(std::vector<Clause>& clauses, const param::QueryParams& params) {
  for (Clause& clause : clauses) {
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, MatchClause>) {
            prepare_where(x.where_clause, params);
          } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
            prepare_where(x.match.where_clause, params);
          } else if constexpr (std::is_same_v<T, WhereClause>) {
            prepare_in_place(x.predicate, params);
          } else if constexpr (std::is_same_v<T, FilterClause>) {
            prepare_in_place(x.where.predicate, params);
          } else if constexpr (std::is_same_v<T, WithClause>) {
            prepare_where(x.where_clause, params);
          } else if constexpr (std::is_same_v<T, UnionClause>) {
            prepare_literal_sets(x.query->clauses, params);
          } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
            prepare_literal_sets(x.body->clauses, params);
          }
        },
        clause.v);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
