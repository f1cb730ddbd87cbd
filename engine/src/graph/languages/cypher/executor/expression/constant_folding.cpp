#include "graph/languages/cypher/executor/expression/constant_folding.hpp"

#include <algorithm>
#include <type_traits>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

std::string lowered(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool is_random_function(std::string_view lowered_name) { return lowered_name == "rand" || lowered_name == "randomuuid"; }

template <typename T>
constexpr bool kIsBinary = std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                           std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                           std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>;

// Calls `each` with every direct sub-expression of the forms folding and variable collection look into.
template <typename E, typename Each>
void for_each_child(E& e, Each each) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (kIsBinary<T>) {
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

}  // namespace

bool is_constant_expression(const Expression& e) {
  if (e.as<expr::Literal>() || e.as<expr::Parameter>()) return true;
  const bool operator_form = std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return kIsBinary<T> || std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::ListLiteral> ||
               std::is_same_v<T, expr::MapLiteral> || std::is_same_v<T, expr::IsNull> ||
               std::is_same_v<T, expr::IsNotNull> || std::is_same_v<T, expr::FunctionCall>;
      },
      e.v);
  if (!operator_form) return false;
  if (const auto* call = e.as<expr::FunctionCall>()) {
    const std::string name = lowered(call->name);
    if (is_aggregate_function_name(name) || is_random_function(name)) return false;
  }
  bool constant = true;
  for_each_child(e, [&](const Expression& child) { constant = constant && is_constant_expression(child); });
  return constant;
}

Expression fold_constants(const CypherExecutor& ex, const Expression& e) {
  if (e.as<expr::Literal>()) return e;
  if (is_constant_expression(e)) {
    const ResultRow empty;
    if (auto v = evaluate_expression(ex, e, empty)) return Expression{expr::Literal{std::move(*v)}};
  }
  Expression copy = e;
  for_each_child(copy, [&](Expression& child) { child = fold_constants(ex, child); });
  return copy;
}

void collect_variables(const Expression& e, std::set<std::string>& names) {
  if (const auto* v = e.as<expr::Variable>()) {
    names.insert(v->name);
    return;
  }
  if (const auto* p = e.as<expr::PropertyAccess>()) {
    names.insert(p->variable);
    return;
  }
  for_each_child(e, [&](const Expression& child) { collect_variables(child, names); });
}

}  // namespace tessel::graph::languages::cypher::executor::expression
