#pragma once

#include <type_traits>
#include <variant>

#include "graph/languages/cypher/parser/records.hpp"

// The direct parts of a predicate: the expressions it compares or tests, and the predicates it combines (an
// EXISTS's WHERE among them; its patterns are not parts here). For the walks that look for what a condition
// reads.
namespace tessel::graph::languages::cypher {

template <typename OnExpression, typename OnPredicate>
void for_each_predicate_part(const Predicate& p, OnExpression on_expression, OnPredicate on_predicate) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          on_expression(*x.left);
          on_expression(*x.right);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          on_predicate(*x.left);
          on_predicate(*x.right);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          on_predicate(*x.operand);
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          on_expression(*x.operand);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          on_expression(*x.expr);
          for (const Expression& item : x.list) on_expression(item);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          on_expression(*x.expr);
          on_expression(*x.pattern);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          if (x.where_clause) on_predicate(**x.where_clause);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          on_expression(*x.expr);
          on_expression(*x.list_expr);
        }
      },
      p.v);
}

}  // namespace tessel::graph::languages::cypher
