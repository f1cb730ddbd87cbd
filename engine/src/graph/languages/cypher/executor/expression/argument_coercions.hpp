#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// The conversions the scalar functions apply to their arguments, one rule per value kind, so that every function
// that converts behaves alike. Only `expect_integer_arg` fails; the others map what they cannot convert to Null.
namespace tessel::graph::languages::cypher::executor::expression {

// toInteger(): Int64 or Null. Floats (and float texts) truncate toward zero when they fit in 64 bits; a text is
// read whole, with no white space removed; true and false are 1 and 0.
Value coerce_to_integer(const Value& value);

// toFloat(): Float64 or Null. Integers and ids convert to the nearest float; a text is read whole; booleans are
// Null.
Value coerce_to_float(const Value& value);

// String and Null pass unchanged; any other value becomes the String of its display text.
Value coerce_to_string(const Value& value);

// An integer parameter where a wrong argument is an error: Int64 as it is, Float64 truncated toward zero
// (saturating, NaN as 0), a text of an optionally signed decimal integer. Errors: "Cannot convert '{text}' to
// integer", "Expected integer, got {debug rendering}"; both are argument errors, as Cypher classes a bound of
// range() of the wrong kind.
Outcome<std::int64_t> expect_integer_arg(const Value& value);

// The Levenshtein distance in characters (unit costs), in memory linear in the shorter text.
std::uint64_t edit_distance(std::string_view a, std::string_view b);

}  // namespace tessel::graph::languages::cypher::executor::expression
