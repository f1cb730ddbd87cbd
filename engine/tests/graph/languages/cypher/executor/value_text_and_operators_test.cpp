/*
 * Values are built by small helpers, rendered as plain text or passed through the arithmetic
 * operators, and compared with the exact expected text. Two tables drive most of it: one for the
 * text of each kind of value, one for temporal arithmetic with its clamping, carrying, null
 * results and overflow errors. Separate tests cover zoned times across a daylight saving change
 * and list membership with nulls, where the answer may be true, false or unknown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "datatypes/civil_date.hpp"
#include "datatypes/time_zone.hpp"
#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/expression/value_operators.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

using datatypes::Duration;
using datatypes::LocalDateTime;

Value date(int y, unsigned m, unsigned d) { return Value::date(*datatypes::date_from_ymd(y, m, d)); }
// The time of day is stored as seconds since midnight, with the fraction in nanoseconds: 01:02:03
// is 3723 seconds, and a fraction of 4000 is 4 microseconds.
LocalDateTime at(int y, unsigned m, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned frac = 0) {
  return LocalDateTime{*datatypes::date_from_ymd(y, m, d), h * 3600 + mi * 60 + s, frac};
}
Value timestamp(LocalDateTime t) { return Value::timestamp(t); }
// The four parts are stored as given, with no carrying between them: 5400 seconds stay 5400
// seconds and do not become minutes or hours.
Value duration(std::int32_t months, std::int32_t days, std::int64_t seconds, std::int32_t nanos = 0) {
  return Value::duration(Duration{months, days, seconds, nanos});
}
// Counts nanoseconds since midnight. The ULL factors keep the product in 64 bits, which it needs:
// 10:00 is already 36,000,000,000,000.
Value local_time(unsigned h, unsigned m, unsigned s = 0, std::uint64_t nanos = 0) {
  return Value::local_time((h * 3600ULL + m * 60ULL + s) * 1'000'000'000ULL + nanos);
}
Value list_of(std::initializer_list<Value> items) { return Value::list(Value::List(items)); }

struct TextCase {
  const char* name;
  // A function rather than a value, so the value is built while its test runs.
  std::function<Value()> value;
  const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ValueToString : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValueToString, RendersThePlainText) { EXPECT_EQ(value_to_string(GetParam().value()), GetParam().expected); }

// Floats keep at least one decimal and are written without an exponent, using the shortest digits
// that read back as the same number. A time shows its seconds only when they or the fraction are
// not zero, while a timestamp shows them even at midnight. Fractions print in groups of three
// digits, so 250 milliseconds give ".250" and 4 microseconds ".000004". Inside a list the text
// differs from the plain one: strings are quoted, null is "NULL" and 2.5 becomes "2.50".
const TextCase kTexts[] = {
    {"integral_float_keeps_one_decimal", [] { return Value::float64(3.0); }, "3.0"},
    {"negative_zero", [] { return Value::float64(-0.0); }, "-0.0"},
    {"fraction_shortest", [] { return Value::float64(2.5); }, "2.5"},
    {"large_float_positional", [] { return Value::float64(1e21); }, "1000000000000000000000.0"},
    {"sum_shortest_digits", [] { return Value::float64(0.1 + 0.2); }, "0.30000000000000004"},
    {"small_float_positional", [] { return Value::float64(0.000001); }, "0.000001"},
    {"nan", [] { return Value::float64(std::nan("")); }, "NaN"},
    {"infinity", [] { return Value::float64(-std::numeric_limits<double>::infinity()); }, "-inf"},
    {"null", [] { return Value::null(); }, "null"},
    {"string_unquoted", [] { return Value::string("a b"); }, "a b"},
    {"unique_id", [] { return Value::unique_id(4000000000u); }, "4000000000"},
    {"point_integral", [] { return Value::point(1, 2); }, "point(1, 2)"},
    {"point_fraction", [] { return Value::point(59.91, 10.75); }, "point(59.91, 10.75)"},
    {"duration_minutes", [] { return duration(0, 0, 5400); }, "duration(M=0, D=0, S=5400)"},
    {"duration_half_second", [] { return duration(0, 0, 0, 500000000); }, "duration(M=0, D=0, S=0, N=500000000)"},
    {"local_time_whole_hour", [] { return local_time(10, 0); }, "10:00"},
    {"local_time_seconds", [] { return local_time(10, 0, 30); }, "10:00:30"},
    {"local_time_millis", [] { return local_time(10, 0, 0, 250000000); }, "10:00:00.250"},
    {"timestamp_midnight", [] { return timestamp(at(2024, 1, 5, 0, 0, 0)); }, "2024-01-05T00:00:00"},
    {"timestamp_micros", [] { return timestamp(at(2024, 1, 5, 1, 2, 3, 4000)); }, "2024-01-05T01:02:03.000004"},
    {"date_five_digit_year", [] { return date(12345, 1, 1); }, "+12345-01-01"},
    {"date_negative_year", [] { return date(-44, 3, 15); }, "-0044-03-15"},
    {"time_with_offset", [] { return Value::time({3600ULL * 1'000'000'000ULL, -5400}); }, "01:00-01:30"},
    {"list_representation",
     [] { return list_of({Value::int64(1), Value::string("a"), Value::null(), Value::float64(2.5)}); },
     "[1, \"a\", NULL, 2.50]"},
};
// The name function receives the row's own name, so names must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueToString, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return testing::case_name(info.param.name); });

struct OperatorCase {
  const char* name;
  std::function<EvalResult()> apply;
  // The text of the resulting value with its kind, or "error: " and the message when the operator
  // fails.
  const char* expected;
};
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

class ValueOperators : public ::testing::TestWithParam<OperatorCase> {};

// Two kinds of failure are kept apart. Operand pairs with no meaning, and dates pushed out of
// range, give Null; a duration part that overflows or a division by zero gives an error.
TEST_P(ValueOperators, ComputeTheCalendarAndOverflowRules) {
  EXPECT_EQ(testing::shown(GetParam().apply()), GetParam().expected);
}

// Adding a month clamps to the month's end, so 31 January 2024 gives 29 February. Negative results
// keep their nanoseconds positive: minus 1.5 seconds is -2 seconds and 500000000 nanoseconds. For
// the duration times 0.5, 149 months give 74 and a half; that half is 15.2184375 days, which with
// the 7 from 14 days makes 22.2184375. The day's fraction is 18873 seconds, and with the 29195
// from 58390 the total is 48068. A local time wraps around midnight, and a time ignores months and
// days.
const OperatorCase kOperators[] = {
    {"unique_id_plus_int_is_float", [] { return value_add(Value::unique_id(2), Value::int64(3)); }, "Float64(5.0)"},
    {"month_end_clamped", [] { return value_add(date(2024, 1, 31), duration(1, 0, 0)); }, "DateTime(2024-02-29)"},
    {"date_ignores_hours", [] { return value_add(date(2024, 1, 31), duration(0, 0, 36 * 3600)); },
     "DateTime(2024-01-31)"},
    {"duration_plus_date_commutes", [] { return value_add(duration(0, 2, 0), date(2024, 12, 31)); },
     "DateTime(2025-01-02)"},
    {"date_plus_days", [] { return value_add(date(2024, 2, 28), Value::int64(2)); }, "DateTime(2024-03-01)"},
    {"date_minus_date_days_only", [] { return value_subtract(date(2024, 3, 1), date(2024, 1, 1)); },
     "Duration { months: 0, days: 60, seconds: 0, nanos: 0 }"},
    {"date_plus_days_out_of_range", [] { return value_add(date(262142, 12, 31), Value::int64(1)); }, "Null"},
    {"date_plus_huge_days", [] { return value_add(date(2024, 1, 1), Value::int64(std::numeric_limits<std::int64_t>::max())); },
     "Null"},
    {"local_time_wraps_forward", [] { return value_add(local_time(23, 0), duration(0, 0, 7200)); },
     "LocalTime(3600000000000)"},
    {"local_time_wraps_back", [] { return value_subtract(local_time(1, 0), duration(0, 0, 7200)); },
     "LocalTime(82800000000000)"},
    {"time_keeps_offset", [] { return value_add(Value::time({0, 3600}), duration(5, 5, 60)); },
     "Time { nanos: 60000000000, offset_secs: 3600 }"},
    {"timestamp_difference_floor_split",
     [] { return value_subtract(timestamp(at(2024, 1, 1, 0, 0, 1, 500000000)), timestamp(at(2024, 1, 1, 0, 0, 0))); },
     "Duration { months: 0, days: 0, seconds: 1, nanos: 500000000 }"},
    {"timestamp_difference_negative",
     [] { return value_subtract(timestamp(at(2024, 1, 1, 0, 0, 0)), timestamp(at(2024, 1, 1, 0, 0, 1, 500000000))); },
     "Duration { months: 0, days: 0, seconds: -2, nanos: 500000000 }"},
    {"timestamp_minus_half_second",
     [] { return value_subtract(timestamp(at(2024, 1, 1, 0, 0, 0)), duration(0, 0, -1, 500000000)); },
     "Timestamp(2024-01-01T00:00:00.500)"},
    {"timestamp_plus_month_and_day",
     [] { return value_add(timestamp(at(2024, 1, 31, 12, 0, 0)), duration(1, 1, 0)); },
     "Timestamp(2024-03-01T12:00:00)"},
    {"date_minus_timestamp_undefined", [] { return value_subtract(date(2024, 1, 1), timestamp(at(2024, 1, 1, 0, 0, 0))); },
     "Null"},
    {"duration_plus_int_undefined", [] { return value_add(duration(0, 1, 0), Value::int64(1)); }, "Null"},
    // A factor that is not whole: a month's fraction flows down as days of 30.436875, a day's as seconds; the
    // nanoseconds' own product is truncated.
    {"duration_times_a_half",
     [] { return value_multiply(duration(149, 14, 58390, 1), Value::float64(0.5)); },
     "Duration { months: 74, days: 22, seconds: 48068, nanos: 0 }"},
    {"float_times_duration", [] { return value_multiply(Value::float64(1.5), duration(0, 1, 0)); },
     "Duration { months: 0, days: 1, seconds: 43200, nanos: 0 }"},
    {"duration_divided_by_a_half", [] { return value_divide(duration(149, 14, 58390, 1), Value::float64(0.5)); },
     "Duration { months: 298, days: 28, seconds: 116780, nanos: 2 }"},
    {"duration_divided_by_an_integer", [] { return value_divide(duration(0, 2, 0), Value::int64(2)); },
     "Duration { months: 0, days: 1, seconds: 0, nanos: 0 }"},
    {"duration_divided_by_zero", [] { return value_divide(duration(0, 2, 0), Value::int64(0)); },
     "error: Division of a duration by zero"},
    {"duration_times_float_month_overflow", [] { return value_multiply(duration(1 << 30, 0, 0), Value::float64(4.0)); },
     "error: Duration month component overflow during multiplication"},
    {"duration_sum_carries_nanos", [] { return value_add(duration(1, 2, 3, 600000000), duration(1, 1, 1, 700000000)); },
     "Duration { months: 2, days: 3, seconds: 5, nanos: 300000000 }"},
    {"duration_month_overflow", [] { return value_add(duration(2147483647, 0, 0), duration(1, 0, 0)); },
     "error: Duration month component overflow during addition"},
    {"duration_seconds_reported_first",
     [] {
       // Both the months and the seconds overflow here, and the error names the seconds, which
       // fixes the order in which the parts are reported.
       return value_add(duration(2147483647, 0, std::numeric_limits<std::int64_t>::max()),
                        duration(1, 0, 1));
     },
     "error: Duration second component overflow during addition"},
    {"duration_day_overflow_subtracting", [] { return value_subtract(duration(0, -2147483647 - 1, 0), duration(0, 1, 0)); },
     "error: Duration day component overflow during subtraction"},
    {"duration_scaled", [] { return value_multiply(Value::int64(-2), duration(1, 2, 0, 750000000)); },
     "Duration { months: -2, days: -4, seconds: -2, nanos: 500000000 }"},
    {"duration_scaled_month_overflow", [] { return value_multiply(duration(1 << 30, 0, 0), Value::int64(4)); },
     "error: Duration month component overflow during multiplication"},
    {"duration_scaled_seconds_overflow",
     [] { return value_multiply(duration(0, 0, std::numeric_limits<std::int64_t>::max() / 2), Value::int64(3)); },
     "error: Duration second component overflow during multiplication"},
};
INSTANTIATE_TEST_SUITE_P(Temporal, ValueOperators, ::testing::ValuesIn(kOperators),
                         [](const auto& info) { return testing::case_name(info.param.name); });

// A day and 24 hours differ when the clocks change: a day keeps the wall clock time, while seconds
// move the instant.
TEST(ZonedArithmetic, CalendarDaysFollowTheWallClockAcrossADaylightSavingChange) {
  const auto zone = datatypes::zone_by_name("Europe/Oslo");
  // The zone is dereferenced below, so the test stops here if the name cannot be resolved.
  ASSERT_TRUE(zone);
  // 2024-03-30 12:00 local (+01:00) is 11:00 UTC; the clocks move forward in the night that follows.
  const LocalDateTime utc = at(2024, 3, 30, 11, 0, 0);
  // A zoned value holds the UTC time together with the offset valid at that instant, so the offset
  // is looked up from the same UTC time.
  const Value noon = Value::zoned({utc, *zone, datatypes::offset_at_utc(*zone, utc)});
  // Noon stays noon: 12:00 at +02:00 is 10:00 UTC, only 23 hours after the start.
  const auto plus_day = value_add(noon, duration(0, 1, 0));
  // 86400 seconds lead to 11:00 UTC on the next day, which the new offset shows as 13:00.
  const auto plus_24h = value_add(noon, duration(0, 0, 86400));
  ASSERT_TRUE(plus_day && plus_24h);
  EXPECT_EQ(value_to_string(*plus_day), "2024-03-31T12:00+02:00[Europe/Oslo]");
  EXPECT_EQ(value_to_string(*plus_24h), "2024-03-31T13:00+02:00[Europe/Oslo]");
}

// An unset result stands for unknown, the null of a three-valued condition.
TEST(ValueInList, IsThreeValued) {
  const Value::List with_null = {Value::int64(2), Value::null()};
  EXPECT_EQ(value_in_list(Value::int64(1), {}), false);
  // With no member to compare against, even a null needle is plainly not in the list.
  EXPECT_EQ(value_in_list(Value::null(), {}), false);
  EXPECT_EQ(value_in_list(Value::null(), with_null), std::nullopt);
  // A miss is not certain while a null member might have been equal, so the answer is unknown
  // instead of false.
  EXPECT_EQ(value_in_list(Value::int64(1), with_null), std::nullopt);
  // An equal member settles the answer, whatever nulls the list also holds.
  EXPECT_EQ(value_in_list(Value::int64(2), with_null), true);
  // Numbers compare across kinds, so the float 2.0 matches the integer 2.
  EXPECT_EQ(value_in_list(Value::float64(2.0), with_null), true);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::expression
