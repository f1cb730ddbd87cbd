/*
 * Compares two Values in several ways: a total order for sorting, a partial order in which some
 * pairs have no order, and equality with a two-valued or a three-valued answer. An integer meets a
 * float through cmp_int_float, and dates, timestamps and zoned date-times are first brought to one
 * LocalDateTime by time_line_fields. The ordering operators at the end go through ternary_order,
 * which picks the list or the single-value partial order and turns an undefined result into null
 * or false. Nothing here keeps state; lists and maps are handled by recursion into their elements.
 */
#include "datatypes/cypher_compare.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "datatypes/single_list_text.hpp"
#include "datatypes/text_dates.hpp"

namespace tessel::datatypes {
namespace {

// Uses operator< alone, so two values of which neither is less count as equivalent.
template <typename T>
std::weak_ordering order_of(const T& a, const T& b) {
  return a < b ? std::weak_ordering::less : (b < a ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::partial_ordering to_partial(std::weak_ordering o) {
  return o < 0 ? std::partial_ordering::less : (o > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent);
}

bool is_integer(const Value& v) { return v.is(ValueKind::UniqueId) || v.is(ValueKind::Int64); }
bool is_number(const Value& v) { return is_integer(v) || v.is(ValueKind::Float64); }
bool is_instant_like(const Value& v) {
  return v.is(ValueKind::DateTime) || v.is(ValueKind::Timestamp) || v.is(ValueKind::ZonedDateTime);
}

// Call only when is_integer holds: whatever is not a UniqueId is read as an Int64.
std::int64_t integer_of(const Value& v) {
  return v.is(ValueKind::UniqueId) ? static_cast<std::int64_t>(v.as_unique_id()) : v.as_int64();
}

// An integer against a finite or infinite (not NaN) float, exactly: no rounding of the integer to a double.
std::weak_ordering cmp_int_float(std::int64_t i, double f) {
  constexpr double kTwo63 = 9223372036854775808.0;
  const double t = std::trunc(f);
  // 2^63 lies just above the int64 range while -2^63 is still inside it, hence >= on one side and
  // < on the other. Both tests also settle the infinities, and they must precede the cast, which
  // is undefined for a value out of range.
  if (t >= kTwo63) return std::weak_ordering::less;
  if (t < -kTwo63) return std::weak_ordering::greater;
  const auto ti = static_cast<std::int64_t>(t);
  // Comparing as integers keeps every digit: 9007199254740993 against 9007199254740992.0 is
  // greater here, where turning the integer into a double would round it to a tie.
  if (i != ti) return order_of(i, ti);
  const double fraction = f - t;
  // The whole parts are equal, so the cut-off fraction decides: 3 against 3.5 leaves 0.5 and is
  // less, -3 against -3.5 leaves -0.5 and is greater.
  if (fraction > 0) return std::weak_ordering::less;
  if (fraction < 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

// Numbers by exact value; NaN above every number and equal to NaN.
std::weak_ordering cmp_numbers(const Value& a, const Value& b) {
  if (is_integer(a) && is_integer(b)) return order_of(integer_of(a), integer_of(b));
  if (is_integer(a)) {
    const double f = b.as_float64();
    return std::isnan(f) ? std::weak_ordering::less : cmp_int_float(integer_of(a), f);
  }
  if (is_integer(b)) {
    const double f = a.as_float64();
    // cmp_int_float takes the integer first, so its answer is for b against a; 0 <=> turns it
    // round.
    return std::isnan(f) ? std::weak_ordering::greater : 0 <=> cmp_int_float(integer_of(b), f);
  }
  return float_total_cmp(a.as_float64(), b.as_float64());
}

// Two values that are both numbers, through the number comparison of their kinds.
std::partial_ordering numbers_partial_cmp(const Value& a, const Value& b) noexcept {
  // Both sides must pass is_number: a side that is not an integer is read as Float64 without
  // another test.
  if (is_integer(a))
    return is_integer(b) ? number_partial_cmp(integer_of(a), integer_of(b))
                         : number_partial_cmp(integer_of(a), b.as_float64());
  return is_integer(b) ? number_partial_cmp(a.as_float64(), integer_of(b))
                       : number_partial_cmp(a.as_float64(), b.as_float64());
}

// The (date, seconds, fraction) a value holds on the time line: a date at midnight, a zoned value in UTC.
LocalDateTime time_line_fields(const Value& v) {
  switch (v.kind()) {
    case ValueKind::DateTime: return LocalDateTime{v.as_date(), 0, 0};
    case ValueKind::Timestamp: return v.as_timestamp();
    // Call only for kinds that is_instant_like accepts, since whatever is left is read as zoned.
    // Only the UTC fields are returned, so zoned values that share them fall on the same point.
    default: return v.as_zoned().utc;
  }
}

// Ordering classes of the Cypher sort order, indexed by tag.
constexpr std::array<std::uint8_t, kValueKindCount> kCypherClass = {
    13,  // UniqueId
    13,  // Int64
    13,  // Float64
    11,  // String
    12,  // Boolean
    6,   // DateTime
    10,  // Point
    14,  // Null
    2,   // NodeRef
    9,   // Duration
    1,   // Node
    3,   // Relationship
    5,   // Path
    4,   // List
    0,   // Map
    6,   // Timestamp
    7,   // LocalTime
    8,   // Time
    6,   // ZonedDateTime
};

// A text against a date-like value: the text read as a date (or date-time), unordered when it does not read.
std::partial_ordering cmp_text_with_time_line(std::string_view text, const Value& temporal) {
  // The temporal side picks how the text is read: against a date, day is compared with day;
  // against a timestamp or zoned value, the time of day counts too.
  if (temporal.is(ValueKind::DateTime)) {
    const auto d = date_from_comparison_text(text);
    if (!d) return std::partial_ordering::unordered;
    return to_partial(order_of(*d, temporal.as_date()));
  }
  const auto dt = datetime_from_comparison_text(text);
  if (!dt) return std::partial_ordering::unordered;
  return to_partial(order_of(*dt, time_line_fields(temporal)));
}

// Swaps less and greater but leaves unordered as it is, so a comparison made with its sides
// exchanged keeps an undefined result.
std::partial_ordering reverse(std::partial_ordering o) { return 0 <=> o; }

}  // namespace

std::partial_ordering number_partial_cmp(std::int64_t a, double b) noexcept {
  // NaN has to be caught first: it would pass both range tests of cmp_int_float and reach the
  // integer cast.
  if (std::isnan(b)) return std::partial_ordering::unordered;
  return to_partial(cmp_int_float(a, b));
}

std::partial_ordering number_partial_cmp(double a, std::int64_t b) noexcept {
  return reverse(number_partial_cmp(b, a));
}

std::weak_ordering cypher_order_cmp(const Value& a, const Value& b) noexcept {
  const std::uint8_t class_a = kCypherClass[a.tag()];
  const std::uint8_t class_b = kCypherClass[b.tag()];
  // Differing classes settle the order without a look at the contents: a String (11) sorts before
  // a number (13), and Null (14) after both. Past this line both sides share a class, so each
  // branch can read them the same way.
  if (class_a != class_b) return order_of(class_a, class_b);
  switch (class_a) {
    case 13: return cmp_numbers(a, b);
    case 6: return order_of(time_line_fields(a), time_line_fields(b));
    case 4: {
      const Value::List& x = a.as_list();
      const Value::List& y = b.as_list();
      // The first unequal element decides; if there is none, the shorter list comes first, so [1,
      // 2] sorts before [1, 2, 0].
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i)
        if (auto c = cypher_order_cmp(x[i], y[i]); c != 0) return c;
      return order_of(x.size(), y.size());
    }
    case 0: {
      const PropMap& x = a.as_map();
      const PropMap& y = b.as_map();
      if (x.shares_entries_with(y)) return std::weak_ordering::equivalent;
      const PropMap::Entry* p = x.begin();
      const PropMap::Entry* q = y.begin();
      for (; p != x.end() && q != y.end(); ++p, ++q) {
        // The key outranks the value at each position: {a: 9} sorts before {b: 1}.
        if (auto c = order_of(std::string_view(p->first), std::string_view(q->first)); c != 0) return c;
        if (auto c = cypher_order_cmp(p->second, q->second); c != 0) return c;
      }
      return order_of(x.size(), y.size());
    }
    default:
      // Within the remaining classes (one kind each) the Cypher order is the total order.
      return a.cmp(b);
  }
}

std::partial_ordering value_partial_cmp(const Value& a, const Value& b) {
  // false sorts before true, so Null against 5 compares false with true and gives less.
  if (a.is_null() || b.is_null()) return to_partial(order_of(!a.is_null(), !b.is_null()));
  // A NaN on either side compares with nothing (the total order of cmp_numbers would rank it above every number).
  if (is_number(a) && is_number(b)) return numbers_partial_cmp(a, b);
  if (a.is(ValueKind::String) && is_instant_like(b)) return cmp_text_with_time_line(a.as_string(), b);
  if (b.is(ValueKind::String) && is_instant_like(a)) return reverse(cmp_text_with_time_line(b.as_string(), a));
  if (is_instant_like(a) && is_instant_like(b)) return to_partial(order_of(time_line_fields(a), time_line_fields(b)));
  // The mixed pairs that do have an order (number kinds, text with dates, date kinds among
  // themselves) have returned by now.
  if (a.kind() != b.kind()) return std::partial_ordering::unordered;
  switch (a.kind()) {
    case ValueKind::String:
    case ValueKind::Boolean:
    case ValueKind::LocalTime:
    case ValueKind::Time: return to_partial(a.cmp(b));
    // Two lists also end here as unordered; callers that want them ordered use
    // value_list_partial_cmp.
    default: return std::partial_ordering::unordered;
  }
}

std::partial_ordering value_list_partial_cmp(const Value::List& a, const Value::List& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // value_partial_cmp would rank Null lowest, so it is stopped here. [1, null] against [2, null]
    // is still less, because the walk ends at the first position; [1, null] against [1, 2] is
    // unordered.
    if (a[i].is_null() || b[i].is_null()) return std::partial_ordering::unordered;
    const std::partial_ordering c = a[i].is(ValueKind::List) && b[i].is(ValueKind::List)
                                        ? value_list_partial_cmp(a[i].as_list(), b[i].as_list())
                                        : value_partial_cmp(a[i], b[i]);
    if (c != 0) return c;  // unordered also ends the walk: it is not equal
  }
  return to_partial(order_of(a.size(), b.size()));
}

bool value_equals_across_numeric_types(const Value& a, const Value& b) {
  // Numbers are equal where they compare equivalent: a NaN equals nothing.
  if (is_number(a) && is_number(b)) return numbers_partial_cmp(a, b) == 0;
  // A structural match fails if a NaN sits anywhere inside. Testing one side is enough, as the two
  // match.
  if (a.eq(b)) return !value_contains_nan(a);
  if (a.is(ValueKind::String) && b.is(ValueKind::String)) {
    return str_eq_or_single_list(a.as_string(), b.as_string());
  }
  if (is_instant_like(a) && is_instant_like(b)) {
    // Two equal dates would have matched in eq above.
    if (a.is(ValueKind::DateTime) && b.is(ValueKind::DateTime)) return false;
    const LocalDateTime x = time_line_fields(a);
    const LocalDateTime y = time_line_fields(b);
    const bool has_date = a.is(ValueKind::DateTime) || b.is(ValueKind::DateTime);
    if (has_date) return x == y;  // the date counts as midnight, so the other must be exactly midnight
    // Two values of one kind have already failed eq, so shared UTC fields do not make them equal;
    // only a Timestamp against a ZonedDateTime can give true here.
    return x == y && !(a.kind() == b.kind());
  }
  if (a.is(ValueKind::NodeRef) && b.is(ValueKind::Node)) return a.as_node_ref() == b.as_node().id;
  if (b.is(ValueKind::NodeRef) && a.is(ValueKind::Node)) return b.as_node_ref() == a.as_node().id;
  return false;
}

std::optional<bool> value_ternary_eq(const Value& a, const Value& b) {
  // The commonest pair, two integers, needs none of the tests below.
  if (a.is(ValueKind::Int64) && b.is(ValueKind::Int64)) return a.as_int64() == b.as_int64();
  if (a.is_null() || b.is_null()) return std::nullopt;
  if (a.is(ValueKind::List) && b.is(ValueKind::List)) {
    const Value::List& x = a.as_list();
    const Value::List& y = b.as_list();
    // Length is settled before the elements, so [null] against [1, 2] is false, not null.
    if (x.size() != y.size()) return false;
    bool saw_null = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const auto e = value_ternary_eq(x[i], y[i]);
      // An empty optional is not equal to false, so only a definite mismatch returns here. It
      // outweighs an earlier null: [null, 1] against [1, 2] is false, while [null, 2] against [1,
      // 2] is null.
      if (e == false) return false;
      saw_null |= !e.has_value();
    }
    return saw_null ? std::nullopt : std::optional<bool>(true);
  }
  if (a.is(ValueKind::Map) && b.is(ValueKind::Map)) {
    const PropMap& x = a.as_map();
    const PropMap& y = b.as_map();
    if (x.size() != y.size()) return false;
    bool saw_null = false;
    // The sizes are equal, so testing p for the end covers q as well.
    for (const PropMap::Entry *p = x.begin(), *q = y.begin(); p != x.end(); ++p, ++q) {
      if (p->first != q->first) return false;
      const auto e = value_ternary_eq(p->second, q->second);
      if (e == false) return false;
      saw_null |= !e.has_value();
    }
    return saw_null ? std::nullopt : std::optional<bool>(true);
  }
  // unordered == 0 is false, so a text that cannot be read as a date gives false rather than null.
  if ((a.is(ValueKind::String) && is_instant_like(b)) || (b.is(ValueKind::String) && is_instant_like(a)))
    return value_partial_cmp(a, b) == 0;
  return value_equals_across_numeric_types(a, b);
}

bool value_equals(const Value& a, const Value& b) {
  if (a.is_null()) return false;
  if ((a.is(ValueKind::String) && is_instant_like(b)) || (b.is(ValueKind::String) && is_instant_like(a)))
    return value_partial_cmp(a, b) == 0;
  if (b.is_null()) return false;
  // Folds the null answer into false: [null] does not equal [null].
  if ((a.is(ValueKind::List) && b.is(ValueKind::List)) || (a.is(ValueKind::Map) && b.is(ValueKind::Map)))
    return value_ternary_eq(a, b) == true;
  return value_equals_across_numeric_types(a, b);
}

namespace {

// accept sees only defined orders. Lists never take the NaN exception below: NaN > 1 is false, but
// [NaN] > [1] is null.
template <typename Accept>
std::optional<bool> ternary_order(const Value& left, const Value& right, Accept accept) {
  std::partial_ordering order = (left.is(ValueKind::List) && right.is(ValueKind::List))
                                    ? value_list_partial_cmp(left.as_list(), right.as_list())
                                    : value_partial_cmp(left, right);
  if (order == std::partial_ordering::unordered) {
    // A NaN against a number is simply false; every other undefined comparison is null.
    if (!(left.is(ValueKind::List) && right.is(ValueKind::List)) && is_number(left) && is_number(right)) return false;
    return std::nullopt;
  }
  return accept(order);
}

}  // namespace

std::optional<bool> value_ternary_gt(const Value& l, const Value& r) {
  return ternary_order(l, r, [](std::partial_ordering o) { return o > 0; });
}
std::optional<bool> value_ternary_ge(const Value& l, const Value& r) {
  return ternary_order(l, r, [](std::partial_ordering o) { return o >= 0; });
}
std::optional<bool> value_ternary_lt(const Value& l, const Value& r) {
  return ternary_order(l, r, [](std::partial_ordering o) { return o < 0; });
}
std::optional<bool> value_ternary_le(const Value& l, const Value& r) {
  return ternary_order(l, r, [](std::partial_ordering o) { return o <= 0; });
}

}  // namespace tessel::datatypes
