#include "graph/languages/cypher/planner/literal_sets.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/parser/record_parts.hpp"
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

// Deeper connectives than this run as written: the tree is copied, compared and dropped by plain recursion.
constexpr int kMaxPreparedDepth = 64;

// The test `p` runs as, when a fixed IN sits under its connectives; none when it has none to prepare.
std::optional<WhereTest> prepared_test(const Predicate& p, const Prepare& with, int depth) {
  if (auto fixed = fixed_membership(p, with.params))
    return WhereTest{where_test::Member{*fixed->needle, with.set_of(std::move(fixed->members))}};
  if (depth >= kMaxPreparedDepth) return std::nullopt;
  const auto or_written = [&](std::optional<WhereTest> test, const Predicate& operand) {
    return test ? std::move(*test) : WhereTest{where_test::Written{operand}};
  };
  return std::visit(
      [&](const auto& x) -> std::optional<WhereTest> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> || std::is_same_v<T, pred::Xor>) {
          auto left = prepared_test(*x.left, with, depth + 1);
          auto right = prepared_test(*x.right, with, depth + 1);
          if (!left && !right) return std::nullopt;
          using Tree = std::conditional_t<std::is_same_v<T, pred::And>, where_test::And,
                                          std::conditional_t<std::is_same_v<T, pred::Or>, where_test::Or, where_test::Xor>>;
          return WhereTest{Tree{Owned<WhereTest>(or_written(std::move(left), *x.left)),
                                Owned<WhereTest>(or_written(std::move(right), *x.right))}};
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          auto operand = prepared_test(*x.operand, with, depth + 1);
          if (!operand) return std::nullopt;
          return WhereTest{where_test::Not{Owned<WhereTest>(std::move(*operand))}};
        } else {
          return std::nullopt;
        }
      },
      p.v);
}

// Collects the tests of one step's WHERE conditions.
struct StepPreparation {
  const Prepare& with;
  std::vector<PreparedWhere>& out;

  void add(WhereSlot slot, const Predicate& p) const {
    if (auto test = prepared_test(p, with, 0)) out.push_back(PreparedWhere{slot, std::move(*test)});
  }
  void add(WhereSlot slot, const std::optional<Predicate>& where) const {
    if (where) add(slot, *where);
  }
  void add(WhereSlot slot, const std::optional<Owned<Predicate>>& where) const {
    if (where) add(slot, **where);
  }
};

// A kept clause's condition: its WHERE, its filter's, or its WITH's, as the record walk hands it.
void prepare_clause(const Clause& clause, const StepPreparation& step) {
  struct Conditions {
    const StepPreparation& step;
    void predicate(const Predicate& p) { step.add(WhereSlot::Clause, p); }
  } conditions{step};
  visit_clause_parts(clause, conditions);
}

// The conditions a fused step took from the clauses it stands for.
template <typename Fused>
void prepare_fused(const Fused& x, const StepPreparation& step) {
  if constexpr (requires { x.match; }) step.add(WhereSlot::Match, x.match->condition);
  // The steps fused from a WITH test its WHERE, their projection's condition, on the aggregated rows.
  if constexpr (std::is_same_v<Fused, fused::MatchWithAggregate> || std::is_same_v<Fused, fused::OptionalMatchAggregate>)
    step.add(WhereSlot::With, x.projection->condition);
  if constexpr (requires { x.where_predicate; }) step.add(WhereSlot::Filter, x.where_predicate);
  if constexpr (requires { x.remainder; }) step.add(WhereSlot::Remainder, x.remainder);
  if constexpr (requires { x.join.residual; }) {
    step.add(WhereSlot::JoinMatch, x.join.match->condition);
    step.add(WhereSlot::JoinWhere, *x.join.condition);
    step.add(WhereSlot::JoinResidual, x.join.residual);
  }
}

}  // namespace

void prepare_literal_sets(std::vector<PlanStep>& steps, const param::QueryParams& params) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    PlanStep& step = steps[i];
    const Prepare with{params, step.match_hints.element_conditions,
                       i > 0 ? std::span<const PlacedCondition>(steps[i - 1].match_hints.element_conditions)
                             : std::span<const PlacedCondition>()};
    step.prepared_wheres.clear();
    const StepPreparation preparation{with, step.prepared_wheres};
    if (const KeptMatch match = step.kept_match()) {
      if (match->where != nullptr) preparation.add(WhereSlot::Clause, *match->where);
      continue;
    }
    if (const Predicate* condition = step.kept_condition()) {
      preparation.add(WhereSlot::Clause, *condition);
      continue;
    }
    // A WITH's WHERE is prepared; a RETURN's HAVING runs as written.
    if (const KeptProjection with = step.kept_with()) {
      if (with->having != nullptr) preparation.add(WhereSlot::Clause, *with->having);
      continue;
    }
    if (step.keeps<ReturnClause>()) continue;
    if (const Clause* clause = step.clause()) {
      prepare_clause(*clause, preparation);
      continue;
    }
    step.visit_fused([&](const auto& x) { prepare_fused(x, preparation); });
  }
}

}  // namespace tessel::graph::languages::cypher::planner
