#pragma once

#include <optional>
#include <utility>

#include "graph/languages/cypher/executor/eval_result.hpp"

// The three-valued connectives of a WHERE condition over operands read on demand: AND stops at a false or
// failed left operand and OR at a true or failed one, so the right operand's errors are reported only when
// its value is needed; XOR reads both; NOT keeps null.
namespace tessel::graph::languages::cypher::executor::expression {

// Three-valued truth of a WHERE predicate: true, false or null (none).
using Truth = std::optional<bool>;

// AND (decided by false) and OR (decided by true): a failed or deciding left operand is the answer; else a
// deciding right one; else null when either is null, and the other truth value when neither is.
template <bool Deciding, typename Left, typename Right>
Outcome<Truth> truth_decided_by(Left&& left_of, Right&& right_of) {
  auto left = std::forward<Left>(left_of)();
  if (!left || *left == Deciding) return left;
  auto right = std::forward<Right>(right_of)();
  if (!right || *right == Deciding) return right;
  return (left->has_value() && right->has_value()) ? Truth(!Deciding) : Truth();
}

template <typename Left, typename Right>
Outcome<Truth> truth_and(Left&& left_of, Right&& right_of) {
  return truth_decided_by<false>(std::forward<Left>(left_of), std::forward<Right>(right_of));
}

template <typename Left, typename Right>
Outcome<Truth> truth_or(Left&& left_of, Right&& right_of) {
  return truth_decided_by<true>(std::forward<Left>(left_of), std::forward<Right>(right_of));
}

template <typename Left, typename Right>
Outcome<Truth> truth_xor(Left&& left_of, Right&& right_of) {
  auto left = std::forward<Left>(left_of)();
  if (!left) return left;
  auto right = std::forward<Right>(right_of)();
  if (!right) return right;
  if (!left->has_value() || !right->has_value()) return Truth();
  return Truth(**left != **right);
}

inline Outcome<Truth> truth_not(Outcome<Truth> inner) {
  if (!inner || !inner->has_value()) return inner;
  return Truth(!**inner);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
