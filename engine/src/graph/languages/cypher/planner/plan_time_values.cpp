/*
 * Answers three planning questions without reading a row: what value an expression is known to
 * have, whether it is a two-argument coalesce over a property, and how that coalesce's default
 * compares with a value. A push-down takes the match from the second, hands its fallback to the
 * third, and the third resolves the fallback through the first. Nothing is kept between calls.
 */
#include "graph/languages/cypher/planner/plan_time_values.hpp"

#include "datatypes/cypher_compare.hpp"
#include "graph/languages/cypher/ascii_words.hpp"

namespace tessel::graph::languages::cypher::planner {

using datatypes::Value;

// No result means the value is unknown now; a literal null or a parameter supplied as null comes
// back as a present value that is null, so callers test for null separately.
std::optional<Value> constant_value_of(const Expression& e, const param::QueryParams& params) {
  if (const auto* literal = e.as<expr::Literal>()) return literal->value;
  if (const auto* parameter = e.as<expr::Parameter>()) {
    const auto it = params.find(parameter->name);
    if (it != params.end()) return it->second;
  }
  return std::nullopt;
}

// The fallback points into the call's argument list, so the result must not outlive `e` or a
// change to it.
std::optional<CoalescedProperty> match_coalesce_property(const Expression& e) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || call->args.size() != 2 || !ascii_iequals(call->name, "coalesce"))
    return std::nullopt;
  const auto* read = call->args[0].as<expr::PropertyAccess>();
  if (read == nullptr) return std::nullopt;
  return CoalescedProperty{read->variable, read->property, &call->args[1]};
}

PlanTimeVerdict default_satisfies_comparison(const Expression& fallback, ComparisonOp op, const Value& value,
                                             const param::QueryParams& params) {
  const std::optional<Value> known = constant_value_of(fallback, params);
  if (!known) return PlanTimeVerdict::Unknown;
  std::optional<bool> answer;
  // Null on either side is null, as the evaluator's comparison answers before it compares.
  const bool null = known->is_null() || value.is_null();
  // The default stands on the left: for a default of 0, `<` and 5 this asks 0 < 5 and gives True,
  // while `>` gives False.
  switch (op) {
    case ComparisonOp::LessThan: answer = null ? answer : datatypes::value_ternary_lt(*known, value); break;
    case ComparisonOp::LessThanEq: answer = null ? answer : datatypes::value_ternary_le(*known, value); break;
    case ComparisonOp::GreaterThan: answer = null ? answer : datatypes::value_ternary_gt(*known, value); break;
    case ComparisonOp::GreaterThanEq: answer = null ? answer : datatypes::value_ternary_ge(*known, value); break;
    default: return PlanTimeVerdict::Unknown;
  }
  if (!answer) return PlanTimeVerdict::Null;
  return *answer ? PlanTimeVerdict::True : PlanTimeVerdict::False;
}

}  // namespace tessel::graph::languages::cypher::planner
