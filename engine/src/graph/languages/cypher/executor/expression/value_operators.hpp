#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/eval_result.hpp"

// The arithmetic and concatenation operators on values. A combination of kinds without a meaning gives Null;
// only integer overflow, integer division or remainder by zero and duration component overflow fail.
namespace tessel::graph::languages::cypher::executor::expression {

enum class BinaryOperator : std::uint8_t { Add = 0, Subtract = 1, Multiply = 2, Divide = 3, Modulo = 4, Concat = 5 };

EvalResult value_add(const Value& left, const Value& right);
EvalResult value_subtract(const Value& left, const Value& right);
EvalResult value_multiply(const Value& left, const Value& right);
EvalResult value_divide(const Value& left, const Value& right);
EvalResult value_modulo(const Value& left, const Value& right);
Value value_concat(const Value& left, const Value& right);

EvalResult apply_binary_operator(BinaryOperator op, const Value& left, const Value& right);

// `needle IN items` three-valued: none stands for null.
std::optional<bool> value_in_list(const Value& needle, std::span<const Value> items);

// "Integer overflow in {op}: {left} {symbol} {right} is outside the 64-bit integer range".
std::string integer_overflow_error(std::string_view operation, std::string_view symbol, std::int64_t left,
                                   std::int64_t right);

}  // namespace tessel::graph::languages::cypher::executor::expression
