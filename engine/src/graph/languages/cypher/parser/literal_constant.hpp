#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The constant form of a call argument as written in the statement. Functions that evaluate a constant
// argument once, and per-statement caches keyed by a call's arguments, hold it to recognise a later call
// written the same way without evaluating anything.
namespace tessel::graph::languages::cypher {

struct LiteralConstant;

namespace literal_constant {
// A parameter is kept by name, not by value: two calls naming the same parameter see the same value.
struct ParameterRef {
  std::string name;
  bool operator==(const ParameterRef&) const = default;
};
struct ListOf {
  std::vector<datatypes::Value> values;
  bool operator==(const ListOf&) const = default;
};
// Entries in the order written: {a: 1, b: 2} and {b: 2, a: 1} are different constants.
struct MapOf {
  std::vector<std::pair<std::string, LiteralConstant>> entries;
  bool operator==(const MapOf&) const;
};
}  // namespace literal_constant

struct LiteralConstant {
  std::variant<datatypes::Value, literal_constant::ParameterRef, literal_constant::ListOf, literal_constant::MapOf> v;
  bool operator==(const LiteralConstant&) const = default;
};

// The constant an argument expression denotes: a literal, a parameter reference, a list of literals (no
// nesting, no parameters) or a map literal whose values are all constant. None for anything else.
std::optional<LiteralConstant> literal_value_of(const Expression& expression);

// Whether the expression is written as the constant: the same literal value (same kind; floats equal when
// numerically equal or both NaN), the same parameter name, or the same list or map entry by entry in order.
bool value_matches_literal(const LiteralConstant& constant, const Expression& expression);

}  // namespace tessel::graph::languages::cypher
