/*
 * Evaluates a step's WHERE condition to a three-valued truth, from the prepared test tree when
 * there is one and otherwise from the condition as written. For a list of rows, execute_where
 * binds the condition's references once, opens a scope over them and then runs evaluate_where row
 * by row. evaluate_where_test recurses down a prepared tree to its leaves, and bind_test_into
 * walks the same tree to gather references. Both paths choose between prepared and written in the
 * same way, so what is bound belongs to the condition that runs.
 */
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/plan/membership_contains.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

Outcome<Truth> evaluate_where_test(const CypherExecutor& ex, const WhereTest& test, const ResultRow& row) {
  return std::visit(
      [&](const auto& x) -> Outcome<Truth> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, where_test::Written>) {
          return evaluate_predicate(ex, x.predicate, row);
        } else if constexpr (std::is_same_v<T, where_test::Member>) {
          // A needle that fails to evaluate ends the test with its error, before the set is
          // consulted.
          auto needle = evaluate_expression(ex, x.needle, row);
          if (!needle) return fail(std::move(needle.error()));
          return membership_contains(x.set, *needle);
        } else if constexpr (std::is_same_v<T, where_test::Not>) {
          return truth_not(evaluate_where_test(ex, *x.operand, row));
        } else {
          // The sides are handed over as callables, so neither has run yet; the connective decides
          // when to evaluate them.
          const auto left = [&] { return evaluate_where_test(ex, *x.left, row); };
          const auto right = [&] { return evaluate_where_test(ex, *x.right, row); };
          if constexpr (std::is_same_v<T, where_test::And>) return truth_and(left, right);
          else if constexpr (std::is_same_v<T, where_test::Or>) return truth_or(left, right);
          else return truth_xor(left, right);
        }
      },
      test.v);
}

namespace {

void bind_test_into(const WhereTest& test, semantic::BoundExpression& bound) {
  // Takes each part by value so that its references can be moved out. Nothing removes duplicates:
  // a reference read by two leaves is appended twice.
  const auto take = [&](semantic::BoundExpression part) {
    for (semantic::BoundReference& ref : part.references) bound.references.push_back(std::move(ref));
  };
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, where_test::Written>) {
          take(semantic::bind_condition(x.predicate));
        } else if constexpr (std::is_same_v<T, where_test::Member>) {
          take(semantic::bind_expression(x.needle));
        } else if constexpr (std::is_same_v<T, where_test::Not>) {
          bind_test_into(*x.operand, bound);
        } else {
          bind_test_into(*x.left, bound);
          bind_test_into(*x.right, bound);
        }
      },
      test.v);
}

}  // namespace

BoundReads bind_where(const CypherExecutor& ex, StepWhere where) {
  // Dereferences the written condition, so an empty StepWhere must not reach this call.
  if (where.prepared == nullptr) return BoundReads(ex, semantic::bind_condition(*where.written));
  semantic::BoundExpression bound;
  bind_test_into(*where.prepared, bound);
  return BoundReads(ex, std::move(bound));
}

Outcome<Truth> evaluate_where(const CypherExecutor& ex, StepWhere where, const ResultRow& row) {
  return where.prepared != nullptr ? evaluate_where_test(ex, *where.prepared, row)
                                   : evaluate_predicate(ex, *where.written, row);
}

Outcome<std::vector<ResultRow>> execute_where(const CypherExecutor& ex, StepWhere where, std::vector<ResultRow> rows) {
  std::vector<ResultRow> kept;
  kept.reserve(rows.size());
  // Binding pays from the second row on.
  const BoundReads bound = rows.size() > 1 ? bind_where(ex, where) : BoundReads();
  // The scope is given the address of `bound`, which is declared first and therefore destroyed
  // after it.
  const BoundReadScope scope(&bound);
  for (ResultRow& row : rows) {
    auto truth = evaluate_where(ex, where, row);
    // An error drops the rows kept so far; the caller gets no partial result.
    if (!truth) return fail(std::move(truth.error()));
    // Of three rows testing true, null and false, only the first is kept.
    if (*truth == true) kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
