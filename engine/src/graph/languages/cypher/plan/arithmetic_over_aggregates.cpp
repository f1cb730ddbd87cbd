/*
 * Splits an item such as sum(n.x) / count(*) into its aggregate calls and a copy that reads their
 * values from variables. The copy and the original are walked in step: the original decides each
 * case, the copy is overwritten. The listed calls point into the caller's item, which must outlive
 * the result.
 */
#include "graph/languages/cypher/plan/arithmetic_over_aggregates.hpp"

#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/plan/aggregate_kind.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// Rewrites `e` in place, listing the calls of `original` (the same tree) as it meets them; false when a part
// holding an aggregate is not arithmetic over plain aggregates.
bool rewrite(Expression& e, const Expression& original, ArithmeticOverAggregates& out) {
  if (!contains_aggregate(original)) {
    // Tested on the largest part without an aggregate: in count(n) * (1 + 2) that is an Add, not a
    // Literal, so the flag clears.
    out.literal_operands = out.literal_operands && original.as<expr::Literal>() != nullptr;
    return true;
  }
  if (const auto* call = original.as<expr::FunctionCall>()) {
    if (call->args.size() != 1 || !plain_aggregate_kind(*call) || contains_aggregate(call->args[0])) return false;
    // The size is read before the push, so calls[k] belongs to variable k, starting at 0.
    e = Expression{expr::Variable{nested_aggregate_variable(out.calls.size())}};
    out.calls.push_back(call);
    return true;
  }
  const auto binary = [&](auto* rewritten, const auto* from) {
    return rewrite(*rewritten->left, *from->left, out) && rewrite(*rewritten->right, *from->right, out);
  };
  if (const auto* b = original.as<expr::Add>()) return binary(std::get_if<expr::Add>(&e.v), b);
  if (const auto* b = original.as<expr::Subtract>()) return binary(std::get_if<expr::Subtract>(&e.v), b);
  if (const auto* b = original.as<expr::Multiply>()) return binary(std::get_if<expr::Multiply>(&e.v), b);
  if (const auto* b = original.as<expr::Divide>()) return binary(std::get_if<expr::Divide>(&e.v), b);
  if (const auto* b = original.as<expr::Modulo>()) return binary(std::get_if<expr::Modulo>(&e.v), b);
  if (const auto* n = original.as<expr::Negate>()) return rewrite(*std::get_if<expr::Negate>(&e.v)->operand, *n->operand, out);
  return false;
}

}  // namespace

std::optional<ArithmeticOverAggregates> arithmetic_over_aggregates(const Expression& item) {
  // A bare call is refused here because rewrite would accept count(n) by itself.
  if (item.as<expr::FunctionCall>() != nullptr) return std::nullopt;
  ArithmeticOverAggregates out{item, {}, true};
  if (!rewrite(out.over_values, item, out) || out.calls.empty()) return std::nullopt;
  return out;
}

std::string nested_aggregate_variable(std::size_t k) { return "__streamed_aggregate_" + std::to_string(k); }

}  // namespace tessel::graph::languages::cypher
