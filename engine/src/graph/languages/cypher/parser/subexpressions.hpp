#pragma once

#include <type_traits>
#include <variant>

#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The direct sub-expressions of an expression, as constant folding and variable collection see them: the
// operands of operators, arguments, list and map items, subscripts, property-access roots and CASE parts. The
// other forms (comprehensions, quantifiers, subqueries, nested predicates, windows, map projections) have no
// children here. The parts are those of the shared walk (record_parts.hpp), so a new form is added there.
namespace tessel::graph::languages::cypher {

// The arithmetic and concatenation operators: two owned operands.
template <typename T>
constexpr bool kIsArithmeticBinary = std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                                     std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                                     std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>;

namespace subexpressions_detail {

// The forms whose parts bind names of their own, read beyond the row or are conditions: none is a child here.
template <typename T>
constexpr bool kHasNoChildren =
    std::is_same_v<T, expr::ListComprehension> || std::is_same_v<T, expr::QuantifiedList> ||
    std::is_same_v<T, expr::Reduce> || std::is_same_v<T, expr::PatternComprehension> ||
    std::is_same_v<T, expr::CountSubquery> || std::is_same_v<T, expr::WindowFunction> ||
    std::is_same_v<T, expr::MapProjection> || std::is_same_v<T, expr::PredicateExpr>;

// Takes only the expression parts the shared walk hands on: a CASE's conditions that are predicates are passed over.
template <typename Each>
struct Children {
  Each& each;
  template <typename E>
    requires std::is_same_v<std::remove_const_t<E>, Expression>
  void expression(E& child) {
    each(child);
  }
};

}  // namespace subexpressions_detail

// Calls `each` with every direct sub-expression; `E` is `Expression` or `const Expression`.
template <typename E, typename Each>
void for_each_subexpression(E& e, Each each) {
  const bool childless = std::visit(
      [](const auto& x) { return subexpressions_detail::kHasNoChildren<std::decay_t<decltype(x)>>; }, e.v);
  if (childless) return;
  subexpressions_detail::Children<Each> children{each};
  visit_expression_parts(e, children);
}

}  // namespace tessel::graph::languages::cypher
