/*
 * Replaces the parts of an expression that do not depend on a row by their values, so that they
 * are computed once. fold_constants tries the largest constant expression first and descends into
 * the children only when the whole is not constant or its evaluation fails. is_constant_expression
 * decides what may be tried, and keeps out aggregates and random functions.
 */
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <type_traits>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

std::string lowered(std::string_view name) {
  // Only ASCII letters change, so 'R' (82) becomes 'r' (114) and other bytes stay as they are.
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool is_random_function(std::string_view lowered_name) { return lowered_name == "rand" || lowered_name == "randomuuid"; }

}  // namespace

bool is_constant_expression(const Expression& e) {
  if (e.as<expr::Literal>() || e.as<expr::Parameter>()) return true;
  const bool operator_form = std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return kIsArithmeticBinary<T> || std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::ListLiteral> ||
               std::is_same_v<T, expr::MapLiteral> || std::is_same_v<T, expr::IsNull> ||
               std::is_same_v<T, expr::IsNotNull> || std::is_same_v<T, expr::FunctionCall>;
      },
      e.v);
  // A form outside this list, such as a variable, is not constant itself, but fold_constants still
  // visits its children.
  if (!operator_form) return false;
  if (const auto* call = e.as<expr::FunctionCall>()) {
    const std::string name = lowered(call->name);
    if (is_aggregate_function_name(name) || is_random_function(name)) return false;
  }
  // Starts true, so a form without children, such as an empty list, counts as constant.
  bool constant = true;
  for_each_subexpression(e, [&](const Expression& child) { constant = constant && is_constant_expression(child); });
  return constant;
}

Expression fold_constants(const CypherExecutor& ex, const Expression& e) {
  if (e.as<expr::Literal>()) return e;
  if (is_constant_expression(e)) {
    // The fold runs on its own work counter: a fold that fails is evaluated again for each row, where its error
    // is reported, and must not have charged the statement's budget for the attempt.
    CypherExecutor trial = ex;
    const std::uint64_t before = ex.budget.used->load();
    trial.budget.used = std::make_shared<std::atomic<std::uint64_t>>(before);
    const ResultRow empty;
    if (auto v = evaluate_expression(trial, e, empty)) {
      // Adds the difference instead of storing the total, which keeps charges made meanwhile: a
      // trial that goes from 100 to 107 adds 7.
      ex.budget.used->fetch_add(trial.budget.used->load() - before);
      return Expression{expr::Literal{std::move(*v)}};
    }
  }
  Expression copy = e;
  // In n.age + 2 * 3 the sum stays, while its right child becomes the literal 6.
  for_each_subexpression(copy, [&](Expression& child) { child = fold_constants(ex, child); });
  return copy;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
