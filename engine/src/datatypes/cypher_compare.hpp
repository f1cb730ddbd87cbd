#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "datatypes/value.hpp"

namespace tessel::datatypes {

// The order of ORDER BY and grouping: maps first and Null last, numbers compared by exact value across
// UniqueId, Int64 and Float64, dates, timestamps and zoned date-times on one time line.
std::weak_ordering cypher_order_cmp(const Value& a, const Value& b) noexcept;

// Cypher equality: Null equals nothing (not even Null), NaN equals nothing, numbers equal across kinds,
// texts equal to dates they spell.
bool value_equals(const Value& a, const Value& b);

// Ordering for comparison operators; unordered where the comparison has no meaning (a NaN against a
// number, different kinds, an unparsable text against a date). Null equals Null and is below the rest.
std::partial_ordering value_partial_cmp(const Value& a, const Value& b);

// Two numbers by exact value, the order of the comparison operators on them: an integer against a float without
// rounding either, -0.0 equivalent to 0.0, unordered when either side is NaN. `value_partial_cmp` and Cypher
// equality take numbers of any kind (UniqueId and Int64 as integers) through these, and so does a test that
// reads a stored number cell without making a Value of it.
inline std::partial_ordering number_partial_cmp(std::int64_t a, std::int64_t b) noexcept { return a <=> b; }
inline std::partial_ordering number_partial_cmp(double a, double b) noexcept { return a <=> b; }
std::partial_ordering number_partial_cmp(std::int64_t a, double b) noexcept;
std::partial_ordering number_partial_cmp(double a, std::int64_t b) noexcept;

// Lists position by position: a Null element met before the lists differ makes the order undefined.
std::partial_ordering value_list_partial_cmp(const Value::List& a, const Value::List& b);

// Three-valued equality: none stands for null.
std::optional<bool> value_ternary_eq(const Value& a, const Value& b);

// Structural equality without NaN, widened across numeric kinds and the temporal and text rules.
bool value_equals_across_numeric_types(const Value& a, const Value& b);

// Three-valued ordering comparisons of a stored value (left) with a given one; none stands for null.
std::optional<bool> value_ternary_gt(const Value& left, const Value& right);
std::optional<bool> value_ternary_ge(const Value& left, const Value& right);
std::optional<bool> value_ternary_lt(const Value& left, const Value& right);
std::optional<bool> value_ternary_le(const Value& left, const Value& right);

}  // namespace tessel::datatypes
