/*
 * Applies one comparison operator under three-valued logic, where an empty optional stands for
 * null. Null operands are settled first, then equality and regular expressions, and what remains
 * is an ordering handed to the ternary comparison functions.
 */
#include "graph/languages/cypher/executor/expression/comparison.hpp"

#include "datatypes/cypher_compare.hpp"
#include "graph/languages/cypher/executor/expression/regex_cache.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
Outcome<std::optional<bool>> evaluate_comparison(const Value& left, ComparisonOp op, const Value& right,
                                                 StatementPatterns* patterns) {
  using Answer = std::optional<bool>;
  // Comes before the operator is looked at, so null = null is null, and a null operand to =~ gives
  // null instead of false.
  if (left.is_null() || right.is_null()) return Answer();
  switch (op) {
    case ComparisonOp::Equals: return datatypes::value_ternary_eq(left, right);
    case ComparisonOp::NotEquals: {
      const auto eq = datatypes::value_ternary_eq(left, right);
      // Only a known answer is negated; an unknown equality stays unknown.
      return eq ? Answer(!*eq) : Answer();
    }
    case ComparisonOp::RegexMatch: {
      // A non-string operand is false, not an error: 5 =~ '5' gives false. The pattern is the
      // right operand and the text the left.
      if (!left.is(ValueKind::String) || !right.is(ValueKind::String)) return Answer(false);
      auto matched = regex_full_match(patterns, right.as_string(), left.as_string());
      if (!matched) return fail(std::move(matched.error()));
      return Answer(*matched);
    }
    default: break;
  }
  switch (op) {
    case ComparisonOp::LessThan: return datatypes::value_ternary_lt(left, right);
    case ComparisonOp::LessThanEq: return datatypes::value_ternary_le(left, right);
    case ComparisonOp::GreaterThan: return datatypes::value_ternary_gt(left, right);
    // Takes GreaterThanEq and any operator that neither switch names.
    default: return datatypes::value_ternary_ge(left, right);
  }
}

}  // namespace tessel::graph::languages::cypher::executor::expression
