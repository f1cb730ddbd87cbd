/*
 * Estimates what each condition costs to test and swaps the operands of AND and OR so that the
 * cheaper one comes first. The pass takes the condition a step plans, asks `reorders` whether any
 * swap is due, and only then copies the tree, reorders the copy and plans it on the step. Both the
 * check and the reordering rest on `predicate_cost`, which adds up `expression_cost` for the
 * expressions it compares. `reorders` must mirror the swap rule of `reorder_predicate`, or trees
 * would be copied for nothing or left unsorted.
 */
#include "graph/languages/cypher/planner/predicate_order.hpp"

#include <string_view>
#include <type_traits>
#include <utility>

#include "graph/languages/cypher/planner/fixed_membership.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// Names are matched byte for byte against lower-case spellings; a name not in the table, or
// spelled in another case, weighs 5. The weights only matter relative to each other and to the
// costs given below.
std::uint64_t function_weight(std::string_view name) {
  struct Weight {
    std::string_view name;
    std::uint64_t weight;
  };
  static constexpr Weight kWeights[] = {
      {"id", 2},        {"abs", 2},       {"size", 2},      {"type", 2},       {"ceil", 2},      {"sqrt", 2},
      {"sign", 2},      {"floor", 2},     {"round", 2},     {"length", 2},     {"tofloat", 2},   {"ceiling", 2},
      {"latitude", 2},  {"tostring", 2},  {"longitude", 2}, {"tointeger", 2},  {"toboolean", 2}, {"trim", 3},
      {"point", 3},     {"ltrim", 3},     {"rtrim", 3},     {"tolower", 3},    {"toupper", 3},   {"distance", 10},
      {"norm", 20},     {"centroid", 30}, {"dot", 40},      {"area", 40},      {"cosine", 40},   {"perimeter", 40},
      {"contains", 50}, {"intersects", 60}, {"vector_score", 200}};
  for (const Weight& w : kWeights) {
    if (w.name == name) return w.weight;
  }
  return 5;
}

template <typename T, typename... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

}  // namespace

// Sums fixed weights over the tree, so the result depends on the form alone and not on the data.
// For example, `size(n.name) + 1` costs 2 for the function, 2 for the property, 1 for the literal
// and 1 for the addition, 6 in all.
std::uint64_t expression_cost(const Expression& expression) {
  return std::visit(
      [](const auto& x) -> std::uint64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          return 2;
        } else if constexpr (is_one_of<T, expr::Variable, expr::Literal, expr::Star, expr::Parameter>) {
          return 1;
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          std::uint64_t cost = function_weight(x.name);
          for (const Expression& arg : x.args) cost += expression_cost(arg);
          return cost;
        } else if constexpr (is_one_of<T, expr::Add, expr::Subtract, expr::Multiply, expr::Divide, expr::Modulo>) {
          return expression_cost(*x.left) + expression_cost(*x.right) + 1;
        } else if constexpr (std::is_same_v<T, expr::Negate>) {
          return expression_cost(*x.operand) + 1;
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          std::uint64_t cost = 1;
          for (const Expression& item : x.items) cost += expression_cost(item);
          return cost;
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          std::uint64_t cost = 0;
          // The condition of a branch is not walked; a flat 2 is charged for it, so a costly test
          // inside a CASE does not show in the total.
          for (const auto& [condition, result] : x.when_clauses) cost += expression_cost(*result) + 2;
          if (x.else_expr) cost += expression_cost(**x.else_expr);
          return cost;
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          return expression_cost(*x.expr) + expression_cost(*x.index) + 1;
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          return expression_cost(*x.expr) + (x.start ? expression_cost(**x.start) : 0) +
                 (x.end ? expression_cost(**x.end) : 0) + 1;
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          // A predicate used as a value gets a flat weight, since this function has no parameters
          // to pass on to `predicate_cost`.
          return 3;
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          return expression_cost(*x.expr) + 1;
        } else {
          return 5;
        }
      },
      expression.v);
}

// The membership check must come before the visit: an IN with fixed members costs 2 up to 16
// members and 3 beyond, however long its list is. A plain comparison such as `n.age > 5` costs 2 +
// 1 + 1 = 4.
std::uint64_t predicate_cost(const Predicate& predicate, const param::QueryParams& params) {
  // One probe of the set the IN is answered from once the passes are done.
  if (auto members = fixed_member_count(predicate, params)) return *members <= 16 ? 2 : 3;
  return std::visit(
      [&](const auto& x) -> std::uint64_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          return expression_cost(*x.left) + expression_cost(*x.right) + 1;
        } else if constexpr (is_one_of<T, pred::And, pred::Or, pred::Xor>) {
          // Both operands are charged in full although evaluation may stop after the first, which
          // makes the sum the same in either order.
          return predicate_cost(*x.left, params) + predicate_cost(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return predicate_cost(*x.operand, params) + 1;
        } else if constexpr (is_one_of<T, pred::IsNull, pred::IsNotNull>) {
          return 2;
        } else if constexpr (std::is_same_v<T, pred::In>) {
          // Reached only when the IN has no fixed member count, so the charge grows with the list:
          // three items cost 6.
          return x.list.size() + 3;
        } else if constexpr (is_one_of<T, pred::StartsWith, pred::EndsWith, pred::Contains>) {
          return 5;
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          return 100;
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          return 10;
        } else {
          return 1;  // a label check
        }
      },
      predicate.v);
}

// Works from the leaves up and swaps only the two operands of one node; chains are not flattened.
// In `(EXISTS {...} AND n.age > 5) AND n.name IS NULL` the inner pair costs 100 and 4 and is
// swapped, then the outer pair costs 104 and 2 and is swapped too, so the null check is tested
// first and EXISTS last.
void reorder_predicate(Predicate& predicate, const param::QueryParams& params) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (is_one_of<T, pred::And, pred::Or>) {
          reorder_predicate(*x.left, params);
          reorder_predicate(*x.right, params);
          // The strict comparison leaves operands of equal cost as written, so running the pass
          // again changes nothing.
          if (predicate_cost(*x.right, params) < predicate_cost(*x.left, params)) std::swap(x.left, x.right);
        } else if constexpr (std::is_same_v<T, pred::Xor>) {
          // XOR needs the truth of both operands, so swapping them would save nothing; only the
          // trees below are reordered.
          reorder_predicate(*x.left, params);
          reorder_predicate(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          reorder_predicate(*x.operand, params);
        }
      },
      predicate.v);
}

namespace {

// Whether `reorder_predicate` would swap any operands: an operand's cost does not depend on the order inside it.
bool reorders(const Predicate& predicate, const param::QueryParams& params) {
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (is_one_of<T, pred::And, pred::Or>) {
          return predicate_cost(*x.right, params) < predicate_cost(*x.left, params) || reorders(*x.left, params) ||
                 reorders(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Xor>) {
          return reorders(*x.left, params) || reorders(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return reorders(*x.operand, params);
        } else {
          return false;
        }
      },
      predicate.v);
}

}  // namespace

void reorder_predicates_by_cost(Plan& query, const PassContext& context) {
  for (PlanStep& step : query.steps) {
    // The operands are tested in the order the step plans; the clause as written keeps its order.
    const Predicate* predicate = kept_where(step, false);
    // A tree already in order is left alone, which spares the copy and leaves the step without a
    // new planned condition.
    if (predicate == nullptr || !reorders(*predicate, context.params)) continue;
    // The predicate is borrowed and const, so the swaps are made on a copy, which is complete
    // before the step is given its new condition.
    Predicate reordered = copy_with_stack_guard(*predicate);
    reorder_predicate(reordered, context.params);
    step.plan_condition(std::move(reordered));
  }
}

}  // namespace tessel::graph::languages::cypher::planner
