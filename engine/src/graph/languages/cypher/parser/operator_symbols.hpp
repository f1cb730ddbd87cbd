#pragma once

#include <string_view>
#include <type_traits>

#include "graph/languages/cypher/parser/records.hpp"

// How the binary operators are spelled when a statement or a column name is written back as text; both
// writers put one blank on each side.
namespace tessel::graph::languages::cypher {

constexpr std::string_view comparison_symbol(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Equals: return "=";
    case ComparisonOp::NotEquals: return "<>";
    case ComparisonOp::LessThan: return "<";
    case ComparisonOp::LessThanEq: return "<=";
    case ComparisonOp::GreaterThan: return ">";
    case ComparisonOp::GreaterThanEq: return ">=";
    case ComparisonOp::RegexMatch: return "=~";
  }
  return "=";
}

// The symbol of an arithmetic or concatenation node type (`expr::Add` ... `expr::Concat`).
template <typename T>
constexpr std::string_view arithmetic_symbol() {
  if constexpr (std::is_same_v<T, expr::Add>) return "+";
  else if constexpr (std::is_same_v<T, expr::Subtract>) return "-";
  else if constexpr (std::is_same_v<T, expr::Multiply>) return "*";
  else if constexpr (std::is_same_v<T, expr::Divide>) return "/";
  else if constexpr (std::is_same_v<T, expr::Modulo>) return "%";
  else {
    static_assert(std::is_same_v<T, expr::Concat>);
    return "||";
  }
}

}  // namespace tessel::graph::languages::cypher
