/*
 * Turns equalities on the same property that are joined by OR into one membership test, so `n.a =
 * 1 OR n.b > 2 OR n.a = 3` becomes `n.a IN [1, 3] OR n.b > 2`. For each step holding a reachable
 * OR, a copy of its condition is folded in place: the walk descends through AND and NOT, and at an
 * OR it flattens the chain, groups the equalities and rebuilds it. The result goes to the step
 * only when it differs from the condition it started from.
 */
#include "graph/languages/cypher/planner/or_equality_folding.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/planner/kept_clause.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// Moves the leaves out in written order, whatever the nesting, which leaves `p` hollow: the caller
// must assign it a new value before it is read again.
void flatten_or(Predicate& p, std::vector<Predicate>& out) {
  if (auto* either = std::get_if<pred::Or>(&p.v)) {
    flatten_or(*either->left, out);
    flatten_or(*either->right, out);
    return;
  }
  out.push_back(std::move(p));
}

// n.k = value with value a literal or a parameter, in either order: the property access and the value.
std::optional<std::pair<expr::PropertyAccess, Expression>> equality_term(const Predicate& p) {
  const auto* cmp = p.as<pred::Comparison>();
  if (cmp == nullptr || cmp->op != ComparisonOp::Equals) return std::nullopt;
  const auto fixed = [](const Expression& e) {
    return e.as<expr::Literal>() != nullptr || e.as<expr::Parameter>() != nullptr;
  };
  if (const auto* access = cmp->left->as<expr::PropertyAccess>(); access != nullptr && fixed(*cmp->right))
    return std::make_pair(*access, *cmp->right);
  if (const auto* access = cmp->right->as<expr::PropertyAccess>(); access != nullptr && fixed(*cmp->left))
    return std::make_pair(*access, *cmp->left);
  return std::nullopt;
}

// The values compared with one property, in written order and with duplicates kept.
struct EqualityGroup {
  expr::PropertyAccess access;
  std::vector<Expression> values;
};

void fold(Predicate& p);

Predicate fold_or(Predicate& p) {
  std::vector<Predicate> disjuncts;
  flatten_or(p, disjuncts);
  std::vector<EqualityGroup> groups;
  std::vector<Predicate> rest;
  for (Predicate& d : disjuncts) {
    auto term = equality_term(d);
    if (!term) {
      // A flattened disjunct is never itself an OR, but one may sit deeper, as in `n.a = 1 OR (n.b
      // = 2 AND (n.c = 3 OR n.c = 4))`.
      fold(d);
      rest.push_back(std::move(d));
      continue;
    }
    auto group = std::find_if(groups.begin(), groups.end(), [&](const EqualityGroup& g) { return g.access == term->first; });
    // The insertion may reallocate, so `group` is taken again from its result.
    if (group == groups.end()) group = groups.insert(groups.end(), EqualityGroup{std::move(term->first), {}});
    group->values.push_back(std::move(term->second));
  }
  std::vector<Predicate> folded;
  folded.reserve(groups.size() + rest.size());
  for (EqualityGroup& g : groups) {
    // A lone equality stays a comparison, with the property on the left even if written `1 = n.a`.
    if (g.values.size() == 1) {
      folded.emplace_back(pred::Comparison{Owned<Expression>(Expression{std::move(g.access)}), ComparisonOp::Equals,
                                           Owned<Expression>(std::move(g.values.front()))});
    } else {
      // Literal and parameter members become the membership set every other written IN gets, once the passes
      // are done.
      folded.push_back(Predicate{pred::In{Owned<Expression>(Expression{std::move(g.access)}), std::move(g.values)}});
    }
  }
  for (Predicate& r : rest) folded.push_back(std::move(r));
  // Never empty, as an OR yields at least two disjuncts. Three entries nest to the right, as `a OR
  // (b OR c)`; a single one is returned bare.
  Predicate out = std::move(folded.back());
  for (std::size_t k = folded.size() - 1; k-- > 0;)
    out = Predicate{pred::Or{Owned<Predicate>(std::move(folded[k])), Owned<Predicate>(std::move(out))}};
  return out;
}

void fold(Predicate& p) {
  if (auto* both = std::get_if<pred::And>(&p.v)) {
    fold(*both->left);
    fold(*both->right);
  } else if (auto* negated = std::get_if<pred::Not>(&p.v)) {
    fold(*negated->operand);
  } else if (std::holds_alternative<pred::Or>(p.v)) {
    p = fold_or(p);
  }
}

// Whether `fold` reaches an OR: through AND and NOT only.
bool reaches_or(const Predicate& p) {
  if (const auto* both = std::get_if<pred::And>(&p.v)) return reaches_or(*both->left) || reaches_or(*both->right);
  if (const auto* negated = std::get_if<pred::Not>(&p.v)) return reaches_or(*negated->operand);
  return std::holds_alternative<pred::Or>(p.v);
}

}  // namespace

void fold_or_to_in(Plan& query, const PassContext&) {
  for (PlanStep& step : query.steps) {
    const Predicate* current = kept_where(step, true);
    // Checked first so that a condition without a reachable OR is not copied.
    if (current == nullptr || !reaches_or(*current)) continue;
    // Folded apart from the clause, which keeps the written chain; the step plans the folded one.
    Predicate folded = *current;
    fold(folded);
    if (!(folded == *current)) step.plan_condition(std::move(folded));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
