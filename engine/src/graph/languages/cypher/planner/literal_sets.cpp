#include "graph/languages/cypher/planner/literal_sets.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/planner/fixed_membership.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// What a step and the one before it already hold of the sets: the IN conditions the push-down moved into
// their patterns. An IN with the same members takes that set (a copy shares its index) instead of another.
struct Prepare {
  const param::QueryParams& params;
  std::span<const PlacedCondition> own;
  std::span<const PlacedCondition> before;

  MembershipSet set_of(std::vector<Value> members) const {
    for (std::span<const PlacedCondition> known : {own, before})
      for (const PlacedCondition& placed : known)
        if (const auto* in = std::get_if<condition::In>(&placed.condition.v); in != nullptr && in->set.values == members)
          return in->set;
    return MembershipSet::from_values(std::move(members));
  }
};

void prepare_in_place(Predicate& p, const Prepare& with) {
  if (auto fixed = fixed_membership(p, with.params)) {
    Expression needle = *fixed->needle;
    p = Predicate{pred::InLiteralSet{std::move(needle), with.set_of(std::move(fixed->members))}};
    return;
  }
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> || std::is_same_v<T, pred::Xor>) {
          prepare_in_place(*x.left, with);
          prepare_in_place(*x.right, with);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          prepare_in_place(*x.operand, with);
        }
      },
      p.v);
}

void prepare_where(std::optional<WhereClause>& where, const Prepare& with) {
  if (where) prepare_in_place(where->predicate, with);
}

void prepare_where(std::optional<Owned<Predicate>>& where, const Prepare& with) {
  if (where) prepare_in_place(**where, with);
}

void prepare_clauses(std::vector<Clause>& clauses, const Prepare& with);

void prepare_clause(Clause& clause, const Prepare& with) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, MatchClause>) {
          prepare_where(x.where_clause, with);
        } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
          prepare_where(x.match.where_clause, with);
        } else if constexpr (std::is_same_v<T, WhereClause>) {
          prepare_in_place(x.predicate, with);
        } else if constexpr (std::is_same_v<T, FilterClause>) {
          prepare_in_place(x.where.predicate, with);
        } else if constexpr (std::is_same_v<T, WithClause>) {
          prepare_where(x.where_clause, with);
        } else if constexpr (std::is_same_v<T, UnionClause>) {
          prepare_clauses(x.query->clauses, with);
        } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
          prepare_clauses(x.body->clauses, with);
        }
      },
      clause.v);
}

void prepare_clauses(std::vector<Clause>& clauses, const Prepare& with) {
  for (Clause& clause : clauses) prepare_clause(clause, with);
}

// The conditions a fused step took from the clauses it stands for.
template <typename Fused>
void prepare_fused(Fused& x, const Prepare& with) {
  if constexpr (requires { x.match_clause; }) prepare_where(x.match_clause->where_clause, with);
  if constexpr (requires { x.secondary_match; }) {
    if (x.secondary_match) prepare_where((*x.secondary_match)->where_clause, with);
  }
  if constexpr (requires { x.with_clause; }) prepare_where(x.with_clause->where_clause, with);
  if constexpr (requires { x.where_predicate; }) prepare_where(x.where_predicate, with);
  if constexpr (requires { x.remainder; }) prepare_where(x.remainder, with);
  if constexpr (requires { x.join.residual; }) {
    prepare_where(x.join.match_clause->where_clause, with);
    prepare_in_place(x.join.where_clause->predicate, with);
    prepare_where(x.join.residual, with);
  }
}

}  // namespace

void prepare_literal_sets(std::vector<PlanStep>& steps, const param::QueryParams& params) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    PlanStep& step = steps[i];
    const Prepare with{params, step.match_hints.element_conditions,
                       i > 0 ? std::span<const PlacedCondition>(steps[i - 1].match_hints.element_conditions)
                             : std::span<const PlacedCondition>()};
    if (Clause* clause = step.clause()) {
      prepare_clause(*clause, with);
      continue;
    }
    std::visit(
        [&](auto& x) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, Clause>) prepare_fused(x, with);
        },
        step.v);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
