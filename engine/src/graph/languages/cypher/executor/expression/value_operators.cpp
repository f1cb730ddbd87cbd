/*
 * Carries out the binary operators on query values by testing the operand kinds in a fixed order
 * and handing the pair to integer, floating-point, temporal, duration, list or string code. Pairs
 * without a rule give Null. Integer and duration overflow are reported as errors, while a date or
 * date-time moved out of range becomes Null. Exact duration arithmetic goes through one signed
 * 128-bit nanosecond total, which is split again so that nanos stay non-negative. List membership
 * sits beside the operators and returns a three-valued truth.
 */
#include "graph/languages/cypher/executor/expression/value_operators.hpp"

#include <cmath>
#include <limits>

#include "datatypes/cypher_compare.hpp"
#include "datatypes/local_datetime.hpp"
#include "datatypes/temporal.hpp"
#include "graph/languages/cypher/executor/expression/temporal_arithmetic.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

using datatypes::Duration;
using datatypes::LocalDateTime;

namespace {

// The smallest integer has no positive counterpart, so code that negates an operand tests for it
// first; dividing it by -1 overflows in the same way.
constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMinInt32 = std::numeric_limits<std::int32_t>::min();

// A UniqueId counts as a number here but not in both_int, so arithmetic that involves one is done
// in floating point, even beside an Int64.
bool is_number(const Value& v) {
  return v.is(ValueKind::Int64) || v.is(ValueKind::Float64) || v.is(ValueKind::UniqueId);
}

// Callers must have checked is_number, because every kind other than the two named is read as a
// Float64. Integers beyond 2^53 may be rounded.
double as_double(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Int64: return static_cast<double>(v.as_int64());
    case ValueKind::UniqueId: return static_cast<double>(v.as_unique_id());
    default: return v.as_float64();
  }
}

bool both_int(const Value& a, const Value& b) { return a.is(ValueKind::Int64) && b.is(ValueKind::Int64); }

// Covers only the seconds and nanos; months and days have no fixed length and are left to the
// caller. 128 bits hold any 64-bit second count in nanoseconds.
__int128 total_nanos(const Duration& d) { return static_cast<__int128>(d.seconds) * datatypes::kSignedNanosPerSecond + d.nanos; }

Value date_plus_days(datatypes::Date date, std::int64_t days) {
  std::int64_t seconds = 0;
  // The day count must also pass the elapsed-time limit, which admits about 106.75 billion days
  // either way; larger counts give Null before any date is calculated.
  if (__builtin_mul_overflow(days, std::int64_t{86'400}, &seconds) || !elapsed_in_bounds(seconds, 0))
    return Value::null();
  const auto moved = datatypes::date_add_days(date, days);
  return moved ? Value::date(*moved) : Value::null();
}

Value timestamp_plus_days(const LocalDateTime& t, std::int64_t days) {
  std::int64_t seconds = 0;
  if (__builtin_mul_overflow(days, std::int64_t{86'400}, &seconds)) return Value::null();
  // Passing zero nanos leaves the fraction of the second out of the carry, so whole days do not
  // disturb a leap-second reading.
  const auto moved = add_elapsed(t, seconds, 0);
  return moved ? Value::timestamp(*moved) : Value::null();
}

// Months, then days; the duration's seconds and nanos do not move a date.
Value date_plus_calendar(datatypes::Date date, std::int64_t months, std::int64_t days) {
  const auto shifted = date_plus_months(date, months);
  if (!shifted) return Value::null();
  return date_plus_days(*shifted, days);
}

// Wraps around midnight: 23:00 plus two hours is 01:00. The C++ remainder keeps the sign of the
// sum, so 01:00 minus two hours first gives minus one hour, and adding a day makes it 23:00.
Value time_of_day_plus(std::uint64_t nanos, __int128 delta) {
  __int128 moved = (static_cast<__int128>(nanos) + delta) % datatypes::kSignedNanosPerDay;
  if (moved < 0) moved += datatypes::kSignedNanosPerDay;
  return Value::local_time(static_cast<std::uint64_t>(moved));
}

// Puts a moved time back into the kind it came from, keeping the original offset. The original
// must be a LocalTime or a Time, as anything but a LocalTime is read as a Time.
Value with_time_of_day(const Value& original, const Value& local_time) {
  if (original.is(ValueKind::LocalTime)) return local_time;
  return Value::time(datatypes::TimeWithOffset{local_time.as_local_time(), original.as_time().offset_secs});
}

std::uint64_t time_of_day_nanos(const Value& v) {
  return v.is(ValueKind::LocalTime) ? v.as_local_time() : v.as_time().nanos;
}

// The exact elapsed time left - right between two date-times, as a Duration of seconds and nanos.
EvalResult elapsed_between(const LocalDateTime& left, const LocalDateTime& right) {
  // Taken in 128 bits, as dates more than about 292 years from 1970 pass a 64-bit nanosecond
  // count. A difference of -0.5 s comes out of the split as seconds -1 and nanos 500,000,000.
  const __int128 l = static_cast<__int128>(datatypes::epoch_seconds(left)) * datatypes::kSignedNanosPerSecond + left.frac;
  const __int128 r = static_cast<__int128>(datatypes::epoch_seconds(right)) * datatypes::kSignedNanosPerSecond + right.frac;
  const auto split = split_total_nanos(l - r);
  if (!split) return Value::null();
  return Value::duration(Duration{0, 0, split->seconds, split->nanos});
}

// A duration with its sign turned. Months and days are widened to 64 bits so that the negated
// 32-bit minimum, 2^31, still fits; nanos stay in 0 to 999,999,999.
struct Negated {
  std::int64_t months;
  std::int64_t days;
  std::int64_t seconds;
  std::int32_t nanos;
};

// The time part is negated as one total, since flipping both fields would leave nanos negative: 1
// s and 250,000,000 ns become -2 s and 750,000,000 ns. None when the negated seconds leave 64
// bits.
std::optional<Negated> negate_duration(const Duration& d) {
  const auto split = split_total_nanos(-total_nanos(d));
  if (!split) return std::nullopt;
  return Negated{-static_cast<std::int64_t>(d.months), -static_cast<std::int64_t>(d.days), split->seconds,
                 split->nanos};
}

// Each group is added on its own and overflow is an error. Only nanos carry, into seconds: 0.6 s
// plus 0.7 s is 1 s and 300,000,000 ns, while 40 days stay 40 days. Seconds are checked first, so
// their error is reported when several groups overflow.
EvalResult duration_sum(const Duration& a, const Duration& b) {
  const auto split = split_total_nanos(total_nanos(a) + total_nanos(b));
  if (!split) return fail("Duration second component overflow during addition");
  std::int32_t months = 0;
  if (__builtin_add_overflow(a.months, b.months, &months)) return fail("Duration month component overflow during addition");
  std::int32_t days = 0;
  if (__builtin_add_overflow(a.days, b.days, &days)) return fail("Duration day component overflow during addition");
  return Value::duration(Duration{months, days, split->seconds, split->nanos});
}

EvalResult duration_difference(const Duration& a, const Duration& b) {
  // The right side must be negatable by itself: a second count at the 64-bit minimum with zero
  // nanos fails here, even where the difference would fit.
  const auto negated = split_total_nanos(-total_nanos(b));
  if (!negated) return fail("Duration second component overflow during subtraction");
  const auto split = split_total_nanos(total_nanos(a) + static_cast<__int128>(negated->seconds) * datatypes::kSignedNanosPerSecond + negated->nanos);
  if (!split) return fail("Duration second component overflow during subtraction");
  std::int32_t months = 0;
  if (__builtin_sub_overflow(a.months, b.months, &months))
    return fail("Duration month component overflow during subtraction");
  std::int32_t days = 0;
  if (__builtin_sub_overflow(a.days, b.days, &days)) return fail("Duration day component overflow during subtraction");
  return Value::duration(Duration{months, days, split->seconds, split->nanos});
}

EvalResult duration_scaled(const Duration& d, std::int64_t n) {
  __int128 product = 0;
  // Even 128 bits can overflow here, since a total of up to about 9.2e27 may meet a factor of up
  // to about 9.2e18.
  if (__builtin_mul_overflow(total_nanos(d), static_cast<__int128>(n), &product))
    return fail("Duration second component overflow during multiplication");
  const auto split = split_total_nanos(product);
  if (!split) return fail("Duration second component overflow during multiplication");
  std::int64_t m = 0;
  // The product is formed in 64 bits and must survive the cast to 32 unchanged, which is the width
  // that Duration stores.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(d.months), n, &m) || m != static_cast<std::int32_t>(m))
    return fail("Duration month component overflow during multiplication");
  std::int64_t days = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(d.days), n, &days) || days != static_cast<std::int32_t>(days))
    return fail("Duration day component overflow during multiplication");
  return Value::duration(
      Duration{static_cast<std::int32_t>(m), static_cast<std::int32_t>(days), split->seconds, split->nanos});
}

// A duration times a factor that need not be whole: each component is multiplied, and what a component's
// product holds beyond a whole number flows down as duration() lets a fraction flow: a month's as days of
// 30.436875, a day's as seconds; the carried fractions are rounded to the nanosecond, the product of the
// nanoseconds themselves is truncated toward zero.
EvalResult duration_times_factor(const Duration& d, double factor, std::string_view operation) {
  constexpr double kDaysPerMonth = 30.436875;
  const std::string suffix = " component overflow during " + std::string(operation);
  // An infinite or NaN factor is refused before any cast to an integer, which would be undefined
  // for it. Division can produce one too, as the reciprocal of a tiny divisor is infinite.
  if (!std::isfinite(factor)) return fail("Duration second" + suffix);
  const double months = static_cast<double>(d.months) * factor;
  const double whole_months = std::trunc(months);
  if (whole_months > std::numeric_limits<std::int32_t>::max() || whole_months < std::numeric_limits<std::int32_t>::min())
    return fail("Duration month" + suffix);
  // Half of one month shows the flow: 0.5 months leave 0 whole months and 0.5 * 30.436875 =
  // 15.2184375 days, of which 15 are kept and 0.2184375 * 86,400 = 18,873 seconds are carried on.
  const double days = static_cast<double>(d.days) * factor + (months - whole_months) * kDaysPerMonth;
  const double whole_days = std::trunc(days);
  if (whole_days > std::numeric_limits<std::int32_t>::max() || whole_days < std::numeric_limits<std::int32_t>::min())
    return fail("Duration day" + suffix);
  const double seconds = static_cast<double>(d.seconds) * factor;
  const double whole_seconds = std::trunc(seconds);
  // The limit lies a little below 2^63, about 9.223e18, which leaves room for the seconds carried
  // down from the days; split_total_nanos makes the exact check afterwards.
  if (std::fabs(whole_seconds) > 9.2e18) return fail("Duration second" + suffix);
  const double carried_nanos = std::round(((seconds - whole_seconds) + (days - whole_days) * 86'400) *
                                          static_cast<double>(datatypes::kSignedNanosPerSecond));
  const double own_nanos = std::trunc(static_cast<double>(d.nanos) * factor);
  // The three parts are added as integers, because one double could not hold a large second count
  // and its nanoseconds together.
  const __int128 total = static_cast<__int128>(whole_seconds) * datatypes::kSignedNanosPerSecond +
                         static_cast<__int128>(carried_nanos) + static_cast<__int128>(own_nanos);
  const auto split = split_total_nanos(total);
  if (!split) return fail("Duration second" + suffix);
  return Value::duration(Duration{static_cast<std::int32_t>(whole_months), static_cast<std::int32_t>(whole_days),
                                  split->seconds, split->nanos});
}

// An operand that is not a list, null included, becomes one element: [1] joined with null is [1,
// null]. A list is spliced in one level deep, so lists nested within it stay whole.
Value list_joined(const Value& left, const Value& right) {
  Value::List items;
  const auto append = [&](const Value& v) {
    if (v.is(ValueKind::List)) items.insert(items.end(), v.as_list().begin(), v.as_list().end());
    else items.push_back(v);
  };
  const std::size_t n = (left.is(ValueKind::List) ? left.as_list().size() : 1) +
                        (right.is(ValueKind::List) ? right.as_list().size() : 1);
  items.reserve(n);
  append(left);
  append(right);
  return Value::list(std::move(items));
}

// The additions that take a temporal value on one side and an amount on the other, written once for both
// orders of the operands; none when the pair is not such an addition.
std::optional<EvalResult> temporal_plus(const Value& t, const Value& amount) {
  // A bare integer means days.
  if (amount.is(ValueKind::Int64)) {
    const std::int64_t days = amount.as_int64();
    switch (t.kind()) {
      case ValueKind::DateTime: return date_plus_days(t.as_date(), days);
      case ValueKind::Timestamp: return timestamp_plus_days(t.as_timestamp(), days);
      case ValueKind::ZonedDateTime: {
        const auto& z = t.as_zoned();
        // Days pass through the zoned routine, so that the local time of day is kept across an
        // offset change instead of moving by exactly 24 hours each.
        return zoned_plus_duration(z.utc, z.offset_secs, z.zone, 0, days, 0, 0);
      }
      default: return std::nullopt;
    }
  }
  if (!amount.is(ValueKind::Duration)) return std::nullopt;
  const Duration& d = amount.as_duration();
  switch (t.kind()) {
    case ValueKind::DateTime:
      if (d.months == kMinInt32) return Value::null();
      // The seconds and nanos are left out entirely, so adding 36 hours held as seconds leaves a
      // date where it was.
      return date_plus_calendar(t.as_date(), d.months, d.days);
    case ValueKind::Timestamp: {
      const auto moved = timestamp_plus_duration(t.as_timestamp(), d.months, d.days, d.seconds, d.nanos);
      return moved ? Value::timestamp(*moved) : Value::null();
    }
    case ValueKind::LocalTime:
    // Only the exact time counts for a time of day; the months and days of the duration have no
    // effect.
    case ValueKind::Time: return with_time_of_day(t, time_of_day_plus(time_of_day_nanos(t), total_nanos(d)));
    case ValueKind::ZonedDateTime: {
      const auto& z = t.as_zoned();
      return zoned_plus_duration(z.utc, z.offset_secs, z.zone, d.months, d.days, d.seconds, d.nanos);
    }
    default: return std::nullopt;
  }
}

// The date-time used when subtracting across kinds: a zoned value gives its UTC reading and a
// plain timestamp is taken as it stands, as if it were UTC. None for other kinds.
std::optional<LocalDateTime> instant_of(const Value& v) {
  if (v.is(ValueKind::Timestamp)) return v.as_timestamp();
  if (v.is(ValueKind::ZonedDateTime)) return v.as_zoned().utc;
  return std::nullopt;
}

}  // namespace

// The text shows the whole calculation, for example "Integer overflow in addition:
// 9223372036854775807 + 1 is outside the 64-bit integer range".
std::string integer_overflow_error(std::string_view operation, std::string_view symbol, std::int64_t left,
                                   std::int64_t right) {
  return "Integer overflow in " + std::string(operation) + ": " + std::to_string(left) + " " + std::string(symbol) +
         " " + std::to_string(right) + " is outside the 64-bit integer range";
}

// The order of the tests decides the meaning. Lists come first, so null plus a list appends the
// null, whereas null plus a string is Null. Temporal additions come before strings but match only
// integer and duration amounts, so a date plus a string still becomes text.
EvalResult value_add(const Value& left, const Value& right) {
  if (left.is(ValueKind::List) || right.is(ValueKind::List)) return list_joined(left, right);
  if (both_int(left, right)) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(left.as_int64(), right.as_int64(), &sum))
      return fail(integer_overflow_error("addition", "+", left.as_int64(), right.as_int64()));
    return Value::int64(sum);
  }
  // Addition works in either order, so the helper is tried with each operand as the temporal one.
  if (auto r = temporal_plus(left, right)) return std::move(*r);
  if (auto r = temporal_plus(right, left)) return std::move(*r);
  if (left.is(ValueKind::Duration) && right.is(ValueKind::Duration))
    return duration_sum(left.as_duration(), right.as_duration());
  if (left.is(ValueKind::String) || right.is(ValueKind::String)) {
    if (left.is_null() || right.is_null()) return Value::null();
    return Value::string(value_to_string(left) + value_to_string(right));
  }
  if (is_number(left) && is_number(right)) return Value::float64(as_double(left) + as_double(right));
  return Value::null();
}

// The kind on the left selects the rule, as subtraction has no mirrored form: a date minus a
// duration is a date, but a duration minus a date is Null. Temporal cases and durations return
// inside the switch; other kinds leave it for the numeric rules below.
EvalResult value_subtract(const Value& left, const Value& right) {
  switch (left.kind()) {
    case ValueKind::DateTime:
      if (right.is(ValueKind::Int64)) {
        if (right.as_int64() == kMinInt) return Value::null();
        return date_plus_days(left.as_date(), -right.as_int64());
      }
      if (right.is(ValueKind::DateTime)) {
        // Two dates differ by a plain count of days, with no months: 2024-03-01 minus 2024-02-28
        // is 2 days. The count must fit the 32-bit day field.
        const std::int64_t days = static_cast<std::int64_t>(left.as_date().days) - right.as_date().days;
        if (days != static_cast<std::int32_t>(days))
          return fail("Date difference exceeds the supported Duration day range");
        return Value::duration(Duration{0, static_cast<std::int32_t>(days), 0, 0});
      }
      if (right.is(ValueKind::Duration)) {
        const Duration& d = right.as_duration();
        if (d.months == kMinInt32 || d.days == kMinInt32) return Value::null();
        // Months are taken off before days, and the day is clamped in between: 2024-03-31 minus
        // one month is 2024-02-29.
        return date_plus_calendar(left.as_date(), -static_cast<std::int64_t>(d.months), -static_cast<std::int64_t>(d.days));
      }
      return Value::null();
    case ValueKind::Duration:
      if (right.is(ValueKind::Duration)) return duration_difference(left.as_duration(), right.as_duration());
      return Value::null();
    case ValueKind::Timestamp:
    case ValueKind::ZonedDateTime: {
      if (right.is(ValueKind::Int64)) {
        if (right.as_int64() == kMinInt) return Value::null();
        // Dereferencing is sound because temporal_plus has a result for both of these kinds
        // whenever the amount is an integer.
        return *temporal_plus(left, Value::int64(-right.as_int64()));
      }
      if (right.is(ValueKind::Duration)) {
        // The negated duration goes through the same steps as an addition: months, then days, then
        // elapsed time. Subtracting therefore need not undo an addition whose day of month was
        // clamped.
        const auto n = negate_duration(right.as_duration());
        if (!n) return Value::null();
        if (left.is(ValueKind::Timestamp)) {
          const auto moved = timestamp_plus_duration(left.as_timestamp(), n->months, n->days, n->seconds, n->nanos);
          return moved ? Value::timestamp(*moved) : Value::null();
        }
        const auto& z = left.as_zoned();
        return zoned_plus_duration(z.utc, z.offset_secs, z.zone, n->months, n->days, n->seconds, n->nanos);
      }
      // The left operand surely has an instant, being one of the two kinds of this case; only the
      // right one needs the test.
      if (const auto r = instant_of(right)) return elapsed_between(*instant_of(left), *r);
      return Value::null();
    }
    case ValueKind::LocalTime:
    case ValueKind::Time:
      if (right.is(ValueKind::Duration)) {
        const auto n = negate_duration(right.as_duration());
        if (!n) return Value::null();
        const __int128 delta = static_cast<__int128>(n->seconds) * datatypes::kSignedNanosPerSecond + n->nanos;
        return with_time_of_day(left, time_of_day_plus(time_of_day_nanos(left), delta));
      }
      return Value::null();
    default: break;
  }
  if (both_int(left, right)) {
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(left.as_int64(), right.as_int64(), &diff))
      return fail(integer_overflow_error("subtraction", "-", left.as_int64(), right.as_int64()));
    return Value::int64(diff);
  }
  if (is_number(left) && is_number(right)) return Value::float64(as_double(left) - as_double(right));
  return Value::null();
}

// A duration may stand on either side. An integer factor is applied exactly to each group, whereas
// a Float64 factor lets fractions flow from months to days to seconds. A UniqueId is no factor for
// a duration, so that pair gives Null.
EvalResult value_multiply(const Value& left, const Value& right) {
  if (left.is(ValueKind::Duration) && right.is(ValueKind::Int64))
    return duration_scaled(left.as_duration(), right.as_int64());
  if (left.is(ValueKind::Int64) && right.is(ValueKind::Duration))
    return duration_scaled(right.as_duration(), left.as_int64());
  if (left.is(ValueKind::Duration) && right.is(ValueKind::Float64))
    return duration_times_factor(left.as_duration(), right.as_float64(), "multiplication");
  if (left.is(ValueKind::Float64) && right.is(ValueKind::Duration))
    return duration_times_factor(right.as_duration(), left.as_float64(), "multiplication");
  if (both_int(left, right)) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(left.as_int64(), right.as_int64(), &product))
      return fail(integer_overflow_error("multiplication", "*", left.as_int64(), right.as_int64()));
    return Value::int64(product);
  }
  if (is_number(left) && is_number(right)) return Value::float64(as_double(left) * as_double(right));
  return Value::null();
}

EvalResult value_divide(const Value& left, const Value& right) {
  if (left.is(ValueKind::Duration) && is_number(right)) {
    const double divisor = as_double(right);
    if (divisor == 0.0) return fail("Division of a duration by zero");
    // Integer divisors take the floating-point route too, so a remainder flows down: one day
    // divided by 2 has the factor 0.5 and gives 0 days and 43,200 seconds.
    return duration_times_factor(left.as_duration(), 1.0 / divisor, "division");
  }
  if (both_int(left, right)) {
    const std::int64_t a = left.as_int64();
    const std::int64_t b = right.as_int64();
    if (b == 0) return fail("Integer division by zero");
    // The quotient would be 2^63, one more than the largest integer, and the C++ division is
    // undefined for it.
    if (a == kMinInt && b == -1) return fail(integer_overflow_error("division", "/", a, b));
    // The quotient is truncated toward zero: -7 / 2 gives -3.
    return Value::int64(a / b);
  }
  if (is_number(left) && is_number(right)) {
    const double b = as_double(right);
    // A zero divisor gives Null here, unlike the integer case above, which is an error.
    if (b == 0.0) return Value::null();
    return Value::float64(as_double(left) / b);
  }
  return Value::null();
}

EvalResult value_modulo(const Value& left, const Value& right) {
  if (both_int(left, right)) {
    const std::int64_t a = left.as_int64();
    const std::int64_t b = right.as_int64();
    if (b == 0) return fail("Integer modulo by zero");
    // The remainder would be 0 mathematically, but C++ leaves this operation undefined, so it must
    // not reach the line below.
    if (a == kMinInt && b == -1) return fail(integer_overflow_error("modulo", "%", a, b));
    // The result takes the sign of the dividend, so -7 % 3 is -1; std::fmod below follows the same
    // rule.
    return Value::int64(a % b);
  }
  if (is_number(left) && is_number(right)) {
    const double b = as_double(right);
    if (b == 0.0) return Value::null();
    return Value::float64(std::fmod(as_double(left), b));
  }
  return Value::null();
}

// Joins the text forms of both operands whatever their kinds, so lists are written out as text
// here where value_add would merge them.
Value value_concat(const Value& left, const Value& right) {
  if (left.is_null() || right.is_null()) return Value::null();
  return Value::string(value_to_string(left) + value_to_string(right));
}

EvalResult apply_binary_operator(BinaryOperator op, const Value& left, const Value& right) {
  switch (op) {
    case BinaryOperator::Add: return value_add(left, right);
    case BinaryOperator::Subtract: return value_subtract(left, right);
    case BinaryOperator::Multiply: return value_multiply(left, right);
    case BinaryOperator::Divide: return value_divide(left, right);
    case BinaryOperator::Modulo: return value_modulo(left, right);
    case BinaryOperator::Concat: return value_concat(left, right);
  }
  // Reached only for an operator value outside the cases above.
  return Value::null();
}

// Membership under three-valued logic: a match wins even after a null, so 1 in [null, 1] is true,
// while 3 in [1, null] is unknown and returns none. An empty list is tested before the needle,
// which makes even null in [] false.
std::optional<bool> value_in_list(const Value& needle, std::span<const Value> items) {
  if (items.empty()) return false;
  if (needle.is_null()) return std::nullopt;
  bool saw_null = false;
  for (const Value& item : items) {
    const auto eq = datatypes::value_ternary_eq(needle, item);
    // Compares with true explicitly, because testing the optional alone would also accept an
    // equality that is known to be false.
    if (eq == true) return true;
    saw_null |= !eq.has_value();
  }
  if (saw_null) return std::nullopt;
  return false;
}

}  // namespace tessel::graph::languages::cypher::executor::expression
