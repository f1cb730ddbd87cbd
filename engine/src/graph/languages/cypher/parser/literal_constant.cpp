/*
 * Turns an argument expression into a constant that can be stored, and later tests whether another
 * expression is written the same way. Building and matching walk the same four shapes: literal,
 * parameter, list and map. Neither evaluates anything, so a parameter is compared by name alone. A
 * shape added to one walk has to be added to the other, or stored constants stop matching the
 * calls they came from.
 */
#include "graph/languages/cypher/parser/literal_constant.hpp"

#include <cmath>

namespace tessel::graph::languages::cypher {

namespace literal_constant {
// Defined here because LiteralConstant is still incomplete where MapOf is declared, and comparing
// the entries needs the whole type.
bool MapOf::operator==(const MapOf& other) const { return entries == other.entries; }
}  // namespace literal_constant

namespace {

using datatypes::Value;
using datatypes::ValueKind;

// Same kind and content. The engine's structural equality orders floats totally, which keeps -0.0 apart
// from 0.0; a cache key written as either denotes the same number.
bool structurally_equal(const Value& a, const Value& b) {
  if (a.is(ValueKind::Float64) && b.is(ValueKind::Float64)) {
    const double x = a.as_float64();
    const double y = b.as_float64();
    // `==` already makes 0.0 equal to -0.0, but it is false for two NaNs, hence the second test.
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  return a == b;
}

const Value* literal_of(const Expression& expression) {
  const auto* literal = expression.as<expr::Literal>();
  // The pointer leads into the expression and is valid only as long as that expression lives
  // unchanged.
  return literal == nullptr ? nullptr : &literal->value;
}

}  // namespace

std::optional<LiteralConstant> literal_value_of(const Expression& expression) {
  if (const Value* value = literal_of(expression)) return LiteralConstant{*value};
  if (const auto* parameter = expression.as<expr::Parameter>())
    return LiteralConstant{literal_constant::ParameterRef{parameter->name}};
  if (const auto* list = expression.as<expr::ListLiteral>()) {
    literal_constant::ListOf out;
    out.values.reserve(list->items.size());
    for (const Expression& element : list->items) {
      // Elements are not read recursively, so `[1, $p]` and `[[1]]` give no constant, while `[]`
      // gives an empty list.
      const Value* value = literal_of(element);
      if (value == nullptr) return std::nullopt;
      out.values.push_back(*value);
    }
    return LiteralConstant{std::move(out)};
  }
  if (const auto* map = expression.as<expr::MapLiteral>()) {
    literal_constant::MapOf out;
    out.entries.reserve(map->entries.size());
    for (const auto& [key, value_expression] : map->entries) {
      // Map values do recurse: `{a: {b: $p}}` is constant. A single value that is not constant
      // rejects the whole map.
      auto constant = literal_value_of(value_expression);
      if (!constant) return std::nullopt;
      out.entries.emplace_back(key, std::move(*constant));
    }
    return LiteralConstant{std::move(out)};
  }
  return std::nullopt;
}

bool value_matches_literal(const LiteralConstant& constant, const Expression& expression) {
  if (const auto* value = std::get_if<Value>(&constant.v)) {
    const Value* written = literal_of(expression);
    return written != nullptr && structurally_equal(*value, *written);
  }
  if (const auto* parameter = std::get_if<literal_constant::ParameterRef>(&constant.v)) {
    const auto* written = expression.as<expr::Parameter>();
    return written != nullptr && written->name == parameter->name;
  }
  if (const auto* list = std::get_if<literal_constant::ListOf>(&constant.v)) {
    const auto* written = expression.as<expr::ListLiteral>();
    if (written == nullptr || written->items.size() != list->values.size()) return false;
    for (std::size_t i = 0; i < list->values.size(); ++i) {
      const Value* element = literal_of(written->items[i]);
      if (element == nullptr || !structurally_equal(list->values[i], *element)) return false;
    }
    return true;
  }
  // The other three alternatives have returned by now, so the variant holds a map.
  const auto& map = std::get<literal_constant::MapOf>(constant.v);
  const auto* written = expression.as<expr::MapLiteral>();
  if (written == nullptr || written->entries.size() != map.entries.size()) return false;
  for (std::size_t i = 0; i < map.entries.size(); ++i) {
    // Entries are compared by position, so a repeated key needs no special handling.
    if (written->entries[i].first != map.entries[i].first) return false;
    if (!value_matches_literal(map.entries[i].second, written->entries[i].second)) return false;
  }
  return true;
}

}  // namespace tessel::graph::languages::cypher
