/*
 * Applies a two-operand operator, but first checks the estimated size of a string or list join
 * against the statement's budget. Two strings are then joined here, and everything else goes to
 * the general operator.
 */
#include "graph/languages/cypher/executor/expression/bounded_join.hpp"

#include <string>

namespace tessel::graph::languages::cypher::executor::expression {

namespace {

bool builds_collection(const Value& v) { return v.is(ValueKind::String) || v.is(ValueKind::List); }

}  // namespace

EvalResult apply_binary_within_budget(const CypherExecutor& ex, BinaryOperator op, const Value& left,
                                      const Value& right) {
  // One string or list operand is enough for the check, so a list plus a number is measured too.
  if ((op == BinaryOperator::Add || op == BinaryOperator::Concat) && (builds_collection(left) || builds_collection(right))) {
    const std::uint64_t bytes = estimated_value_bytes(left) + estimated_value_bytes(right);
    if (auto ok = check_materialised_bytes(ex.budget, bytes, "string or list concatenation"); !ok)
      return fail(std::move(ok.error()));
    if (left.is(ValueKind::String) && right.is(ValueKind::String)) {
      std::string joined;
      // Reserving the exact sum avoids regrowth: 'abc' and 'de' reserve 5 bytes.
      joined.reserve(left.as_string().size() + right.as_string().size());
      joined.append(left.as_string()).append(right.as_string());
      return Value::string(std::move(joined));
    }
  }
  return apply_binary_operator(op, left, right);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
