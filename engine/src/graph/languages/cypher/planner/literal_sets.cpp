#include "graph/languages/cypher/planner/literal_sets.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/planner/fixed_membership.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

void prepare_in_place(Predicate& p, const param::QueryParams& params) {
  if (auto fixed = fixed_membership(p, params)) {
    Expression needle = *fixed->needle;
    p = Predicate{pred::InLiteralSet{std::move(needle), MembershipSet::from_values(std::move(fixed->members))}};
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

void prepare_where(std::optional<Owned<Predicate>>& where, const param::QueryParams& params) {
  if (where) prepare_in_place(**where, params);
}

void prepare_clauses(std::vector<Clause>& clauses, const param::QueryParams& params);

void prepare_clause(Clause& clause, const param::QueryParams& params) {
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
          prepare_clauses(x.query->clauses, params);
        } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
          prepare_clauses(x.body->clauses, params);
        }
      },
      clause.v);
}

void prepare_clauses(std::vector<Clause>& clauses, const param::QueryParams& params) {
  for (Clause& clause : clauses) prepare_clause(clause, params);
}

// The conditions a fused step took from the clauses it stands for.
template <typename Fused>
void prepare_fused(Fused& x, const param::QueryParams& params) {
  if constexpr (requires { x.match_clause; }) prepare_where(x.match_clause->where_clause, params);
  if constexpr (requires { x.secondary_match; }) {
    if (x.secondary_match) prepare_where((*x.secondary_match)->where_clause, params);
  }
  if constexpr (requires { x.with_clause; }) prepare_where(x.with_clause->where_clause, params);
  if constexpr (requires { x.where_predicate; }) prepare_where(x.where_predicate, params);
  if constexpr (requires { x.remainder; }) prepare_where(x.remainder, params);
  if constexpr (requires { x.join.residual; }) {
    prepare_where(x.join.match_clause->where_clause, params);
    prepare_in_place(x.join.where_clause->predicate, params);
    prepare_where(x.join.residual, params);
  }
}

}  // namespace

void prepare_literal_sets(std::vector<PlanStep>& steps, const param::QueryParams& params) {
  for (PlanStep& step : steps) {
    if (Clause* clause = step.clause()) {
      prepare_clause(*clause, params);
      continue;
    }
    std::visit(
        [&](auto& x) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, Clause>) prepare_fused(x, params);
        },
        step.v);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
