#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/value.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"

// The test of one stored property value against one condition of a pattern element (element_conditions.hpp):
// equalities, IN lists, bounds and ranges, text predicates and the null-or wrapper; and the same test of a stored
// number cell read as stored, for the conditions on numbers. Everything here is read-only and allocates nothing,
// so node scans may call it per node from any thread.
namespace tessel::graph::languages::cypher::pattern {

// Whether a text has the shape of a date: at least 8 bytes with a leading ASCII digit, and '-' or '/'
// among bytes 2 to 5, or exactly 8 ASCII digits. Such a text may equal a stored date, so it is never
// compared as plain bytes.
bool text_looks_like_date(std::string_view text) noexcept;

// The condition itself when it can be tested on raw text (StartsWith, Contains, EndsWith, or Equals with a
// text that does not look like a date); null otherwise.
const ElementCondition* as_string_predicate(const ElementCondition& condition) noexcept;

// A text predicate (one that `as_string_predicate` accepts) against a stored text. Any other condition is
// an internal fault.
bool string_predicate_matches(const ElementCondition& condition, std::string_view text);

// Whether a stored value, ordered `o` against a bound's operand (the stored value first), meets a lower bound:
// above it, or at it when the bound is inclusive. Unordered meets no bound.
constexpr bool ordering_meets_lower(std::partial_ordering o, bool inclusive) noexcept {
  return o == std::partial_ordering::greater || (inclusive && o == std::partial_ordering::equivalent);
}
// The same for an upper bound: below it, or at it when inclusive.
constexpr bool ordering_meets_upper(std::partial_ordering o, bool inclusive) noexcept {
  return o == std::partial_ordering::less || (inclusive && o == std::partial_ordering::equivalent);
}

// The condition inside any null-or wrappers: what a stored value that is not null must meet.
const ElementCondition& unwrap_null_or(const ElementCondition& condition) noexcept;

// A stored value against a condition. Null passes only a null-or condition.
bool property_value_matches(const datatypes::Value& value, const ElementCondition& condition);

// ---- a number cell's test ----
// An equality, bound or range whose operands are all numbers, taken apart once so that a
// stored integer or float cell is tested as it is stored, without a Value made for it. The answer for a present
// cell is the answer `property_value_matches` gives for the cell's value: both compare through
// `datatypes::number_partial_cmp` and read the ordering through `ordering_meets_lower` / `_upper` (an equality
// matches where the ordering is equivalent, as Cypher equality of numbers does). Null and missing cells are the
// caller's to decide.

// One operand: an integer (an Int64 or a UniqueId) or a float.
struct NumberOperand {
  bool is_float = false;
  std::int64_t integer = 0;
  double real = 0;
};

struct NumberCondition {
  // An equality holds its operand as the lower bound.
  bool equal = false;
  std::optional<NumberOperand> lower;
  bool lower_inclusive = false;
  std::optional<NumberOperand> upper;
  bool upper_inclusive = false;
};

// The condition (inside any null-or wrappers) taken apart; none unless it is an equality, a bound or a range
// whose every operand is a number.
std::optional<NumberCondition> number_condition(const ElementCondition& condition);

// A present integer or float cell against the condition. Always inline: a scan calls it once per candidate,
// and an integer cell against integer operands is then a compare or two in the row test.
template <class Cell>
  requires std::same_as<Cell, std::int64_t> || std::same_as<Cell, double>
[[gnu::always_inline]] inline bool number_condition_matches(const NumberCondition& condition, Cell cell) noexcept {
  const auto against = [cell](const NumberOperand& operand) {
    return operand.is_float ? datatypes::number_partial_cmp(cell, operand.real)
                            : datatypes::number_partial_cmp(cell, operand.integer);
  };
  if (condition.equal) return against(*condition.lower) == std::partial_ordering::equivalent;
  return (!condition.lower || ordering_meets_lower(against(*condition.lower), condition.lower_inclusive)) &&
         (!condition.upper || ordering_meets_upper(against(*condition.upper), condition.upper_inclusive));
}

}  // namespace tessel::graph::languages::cypher::pattern
