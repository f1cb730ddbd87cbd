#pragma once

#include <type_traits>
#include <variant>

#include "graph/languages/cypher/parser/records.hpp"

// The direct sub-expressions of an expression, as constant folding and variable collection see them: the
// operands of operators, arguments, list and map items, subscripts, property-access roots and CASE parts. The
// other forms (comprehensions, quantifiers, subqueries, nested predicates) have no children here.
namespace tessel::graph::languages::cypher {

// The arithmetic and concatenation operators: two owned operands.
template <typename T>
constexpr bool kIsArithmeticBinary = std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                                     std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                                     std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>;

// Calls `each` with every direct sub-expression; `E` is `Expression` or `const Expression`.
template <typename E, typename Each>
void for_each_subexpression(E& e, Each each) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (kIsArithmeticBinary<T>) {
          each(*x.left);
          each(*x.right);
        } else if constexpr (std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          each(*x.operand);
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          for (auto& a : x.args) each(a);
        } else if constexpr (std::is_same_v<T, expr::ListLiteral>) {
          for (auto& a : x.items) each(a);
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          for (auto& entry : x.entries) each(entry.second);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          each(*x.expr);
          each(*x.index);
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          each(*x.expr);
          if (x.start) each(**x.start);
          if (x.end) each(**x.end);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          each(*x.expr);
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          if (x.operand) each(**x.operand);
          for (auto& clause : x.when_clauses) {
            if (auto* value = std::get_if<Owned<Expression>>(&clause.first.v)) each(**value);
            each(*clause.second);
          }
          if (x.else_expr) each(**x.else_expr);
        }
      },
      e.v);
}

}  // namespace tessel::graph::languages::cypher
