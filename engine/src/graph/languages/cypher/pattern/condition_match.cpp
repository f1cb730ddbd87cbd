/*
 * Decides whether a value or a text meets one pattern condition, and sorts conditions into the
 * forms that column scans can run faster. property_value_matches is the general test and hands
 * text conditions to string_predicate_matches; as_string_predicate and number_condition tell a
 * scan whether it may compare text or plain numbers instead. Null is settled before a null-or
 * wrapper is removed, since the inner condition no longer says that null is accepted.
 */
#include "graph/languages/cypher/pattern/condition_match.hpp"

#include <compare>
#include <type_traits>
#include <variant>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/single_list_text.hpp"
#include "error/internal_fault.hpp"
#include "graph/languages/cypher/plan/membership_contains.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

bool starts_with_bytes(std::string_view text, std::string_view prefix) noexcept {
  // The empty case must come first, because front() on an empty view is undefined; the size check
  // protects the text in the same way.
  if (prefix.empty()) return true;
  // One byte first: most candidates differ there, and the range compare is skipped.
  return text.size() >= prefix.size() && text.front() == prefix.front() && text.starts_with(prefix);
}

// The same scheme from the other end, comparing the last byte first; an empty suffix matches any
// text.
bool ends_with_bytes(std::string_view text, std::string_view suffix) noexcept {
  if (suffix.empty()) return true;
  return text.size() >= suffix.size() && text.back() == suffix.back() && text.ends_with(suffix);
}

// Integers and unique ids stay integers and floats stay floats. Turning 9,007,199,254,740,993 into
// a double would round it to a neighbour and make unequal numbers look equal.
std::optional<NumberOperand> number_operand(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Int64: return NumberOperand{false, v.as_int64(), 0};
    case ValueKind::UniqueId: return NumberOperand{false, static_cast<std::int64_t>(v.as_unique_id()), 0};
    case ValueKind::Float64: return NumberOperand{true, 0, v.as_float64()};
    default: return std::nullopt;
  }
}

}  // namespace

// Follows nested wrappers down to the first condition that is not a null-or. The result refers
// into the argument, so it lives no longer than that.
const ElementCondition& unwrap_null_or(const ElementCondition& condition) noexcept {
  const ElementCondition* c = &condition;
  while (const auto* wrapped = std::get_if<condition::NullOr>(&c->v)) c = &*wrapped->inner;
  return *c;
}

// True for a leading digit with a dash or slash at index 1 to 4, or for exactly eight digits:
// "2024-01-15" and "20240115" pass, while "12345-78" has its dash at index 5 and fails. The length
// check first keeps these indexes in range.
bool text_looks_like_date(std::string_view text) noexcept {
  if (text.size() < 8 || !is_digit(text.front())) return false;
  for (std::size_t i = 1; i < 5; ++i)
    if (text[i] == '-' || text[i] == '/') return true;
  if (text.size() != 8) return false;
  for (const char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// Equality on date-like text is turned away so that it goes through value_equals rather than a
// text comparison. A null-or condition also gives null, as nothing is unwrapped here.
const ElementCondition* as_string_predicate(const ElementCondition& condition) noexcept {
  if (const auto* eq = std::get_if<condition::Equals>(&condition.v))
    return eq->value.is(ValueKind::String) && !text_looks_like_date(eq->value.as_string()) ? &condition : nullptr;
  const bool text_match = std::holds_alternative<condition::StartsWith>(condition.v) ||
                          std::holds_alternative<condition::Contains>(condition.v) ||
                          std::holds_alternative<condition::EndsWith>(condition.v);
  return text_match ? &condition : nullptr;
}

// Equality also accepts a one-element list text. An empty search text is found at position 0, so
// it matches everything; a condition of any other kind raises an internal fault.
bool string_predicate_matches(const ElementCondition& condition, std::string_view text) {
  if (const auto* eq = std::get_if<condition::Equals>(&condition.v); eq != nullptr && eq->value.is(ValueKind::String))
    return datatypes::str_eq_or_single_list(text, eq->value.as_string());
  if (const auto* p = std::get_if<condition::StartsWith>(&condition.v)) return starts_with_bytes(text, p->text);
  if (const auto* p = std::get_if<condition::EndsWith>(&condition.v)) return ends_with_bytes(text, p->text);
  if (const auto* p = std::get_if<condition::Contains>(&condition.v)) return text.find(p->text) != std::string_view::npos;
  error::raise_internal_fault("a text predicate was asked of a condition that is not one");
}

bool property_value_matches(const Value& value, const ElementCondition& condition) {
  // This asks the wrapped condition, so a null value fails even an equality with null unless a
  // null-or is outermost.
  if (value.is_null()) return std::holds_alternative<condition::NullOr>(condition.v);
  const ElementCondition& c = unwrap_null_or(condition);
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, condition::Equals>) {
          return datatypes::value_equals(value, x.value);
        } else if constexpr (std::is_same_v<T, condition::In>) {
          // A null answer (a null member, nothing equal) does not match.
          return membership_contains(x.set, value) == true;
        } else if constexpr (std::is_same_v<T, condition::GreaterThan>) {
          return ordering_meets_lower(datatypes::value_partial_cmp(value, x.value), false);
        } else if constexpr (std::is_same_v<T, condition::GreaterOrEqual>) {
          return ordering_meets_lower(datatypes::value_partial_cmp(value, x.value), true);
        } else if constexpr (std::is_same_v<T, condition::LessThan>) {
          return ordering_meets_upper(datatypes::value_partial_cmp(value, x.value), false);
        } else if constexpr (std::is_same_v<T, condition::LessOrEqual>) {
          return ordering_meets_upper(datatypes::value_partial_cmp(value, x.value), true);
        } else if constexpr (std::is_same_v<T, condition::Range>) {
          return ordering_meets_lower(datatypes::value_partial_cmp(value, x.lower), x.lower_inclusive) &&
                 ordering_meets_upper(datatypes::value_partial_cmp(value, x.upper), x.upper_inclusive);
        } else if constexpr (std::is_same_v<T, condition::StartsWith> || std::is_same_v<T, condition::Contains> ||
                             std::is_same_v<T, condition::EndsWith>) {
          // Values of other kinds fail without being converted to text, so a number never matches
          // a prefix.
          return value.is(ValueKind::String) && string_predicate_matches(c, value.as_string());
        } else {
          // NullOr was unwrapped above.
          return false;
        }
      },
      c.v);
}

// Describes numeric tests as up to two bounds. The null-or wrapper is dropped, so a caller must
// answer null cells from the original condition, as the column filter does.
std::optional<NumberCondition> number_condition(const ElementCondition& condition) {
  // The operands a condition names (null where it names none); every one named must be a number.
  const auto bounds = [](const Value* lower, bool lower_inclusive, const Value* upper,
                         bool upper_inclusive) -> std::optional<NumberCondition> {
    NumberCondition out;
    // The assignment is part of the test: a named operand that is not a number ends the attempt,
    // so a range from 3 to a text gives none rather than a half-open range.
    if (lower != nullptr && !(out.lower = number_operand(*lower))) return std::nullopt;
    if (upper != nullptr && !(out.upper = number_operand(*upper))) return std::nullopt;
    out.lower_inclusive = lower_inclusive;
    out.upper_inclusive = upper_inclusive;
    return out;
  };
  return std::visit(
      [&](const auto& c) -> std::optional<NumberCondition> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, condition::Equals>) {
          // An equality is stored as an inclusive lower bound plus the equal flag: for 5, lower is
          // 5, upper stays empty and equal is true.
          auto out = bounds(&c.value, true, nullptr, false);
          if (out) out->equal = true;
          return out;
        } else if constexpr (std::is_same_v<T, condition::GreaterThan>) {
          return bounds(&c.value, false, nullptr, false);
        } else if constexpr (std::is_same_v<T, condition::GreaterOrEqual>) {
          return bounds(&c.value, true, nullptr, false);
        } else if constexpr (std::is_same_v<T, condition::LessThan>) {
          return bounds(nullptr, false, &c.value, false);
        } else if constexpr (std::is_same_v<T, condition::LessOrEqual>) {
          return bounds(nullptr, false, &c.value, true);
        } else if constexpr (std::is_same_v<T, condition::Range>) {
          return bounds(&c.lower, c.lower_inclusive, &c.upper, c.upper_inclusive);
        } else {
          // Membership and text conditions have no numeric form and stay with the general test.
          return std::nullopt;
        }
      },
      unwrap_null_or(condition).v);
}

}  // namespace tessel::graph::languages::cypher::pattern
