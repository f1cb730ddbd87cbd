/*
 * Two table-driven suites pin how a single value is rewritten, one for comparing against valid
 * time and one for storing by a batch load. Both use the same case type and builders, and each
 * test passes one input through its normaliser and compares the result with the expected value.
 * The two forms agree on whole numbers but part on dates: for comparison, date text becomes a
 * timestamp at midnight, while for a write both that text and a midnight timestamp become a plain
 * date. Input that does not qualify must come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/value_text.hpp"
#include "graph/features/temporal/comparison_form.hpp"

namespace tessel::graph::features::temporal {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;

// `secs` counts from midnight, so 10:20:30 is 10 * 3600 + 20 * 60 + 30 = 37230. The result of the
// date lookup is dereferenced unchecked, so the arguments must name a real calendar day.
Value at(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t secs) {
  return Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(y, m, d), secs, 0});
}

struct FormCase {
  // Doubles as the suffix of the generated test name, so it may hold letters, digits and
  // underscores only and must be unique within its suite.
  std::string name;
  Value value;
  Value expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `FormCase`; a failing case is then printed by its name.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ComparisonForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ComparisonForm, GivesTheFormValidTimeComparesIn) {
  const FormCase& c = GetParam();
  const Value form = normalise_value_for_comparison(c.value);
  // The kind gets its own check, so a float left where an integer is due fails here whatever
  // equality makes of 42.0 beside 42.
  EXPECT_EQ(form.kind(), c.expected.kind()) << datatypes::value_debug(form);
  EXPECT_EQ(form, c.expected) << datatypes::value_debug(form);
}

// The float cases sit on the edges of int64: -2^63 is its lowest value and converts, while 2^63 is
// one past its highest and stays a float. The text cases do the same for dates: "2024-02-30" has
// the right shape but names no day, and in "123456789-1" the first separator is only the tenth
// character. Text that is refused keeps its exact spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComparisonForm,
    ::testing::Values(
        FormCase{"UniqueIdBecomesInt", Value::unique_id(7), Value::int64(7)},
        FormCase{"IntStays", Value::int64(-3), Value::int64(-3)},
        FormCase{"WholeFloatBecomesInt", Value::float64(-42.0), Value::int64(-42)},
        FormCase{"FractionalFloatStays", Value::float64(2.5), Value::float64(2.5)},
        FormCase{"LowestInt64FloatBecomesInt", Value::float64(-9223372036854775808.0),
                 Value::int64(std::numeric_limits<std::int64_t>::min())},
        FormCase{"FloatAtTwoToTheSixtyThreeStays", Value::float64(9223372036854775808.0),
                 Value::float64(9223372036854775808.0)},
        FormCase{"InfinityStays", Value::float64(INFINITY), Value::float64(INFINITY)},
        FormCase{"DateTimeTextBecomesTimestamp", Value::string("2024-03-01T10:20:30"), at(2024, 3, 1, 37230)},
        FormCase{"DateTextBecomesMidnight", Value::string("2024-03-01"), at(2024, 3, 1, 0)},
        FormCase{"SlashDateTextBecomesMidnight", Value::string("2024/03/01"), at(2024, 3, 1, 0)},
        FormCase{"EightDigitsBecomeMidnight", Value::string("20240301"), at(2024, 3, 1, 0)},
        FormCase{"ImpossibleDateStaysText", Value::string("2024-02-30"), Value::string("2024-02-30")},
        FormCase{"SevenCharactersStayText", Value::string("2024-3-"), Value::string("2024-3-")},
        FormCase{"NoSeparatorNearTheStartStaysText", Value::string("123456789-1"), Value::string("123456789-1")},
        FormCase{"LetterFirstStaysText", Value::string("v2024-03-01"), Value::string("v2024-03-01")},
        FormCase{"BooleanStays", Value::boolean(true), Value::boolean(true)}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

// Gives a value of the date kind, which the write cases tell apart from `at(y, m, d, 0)`, a
// timestamp at midnight of the same day.
Value date_value(std::int32_t y, std::uint32_t m, std::uint32_t d) { return Value::date(*datatypes::date_from_ymd(y, m, d)); }

// `utc` must hold a timestamp and is the instant in UTC, not the local reading; the offset only
// states how far local time is from it. With 3600, an `at` of 23:00 reads as 00:00 on the next day
// locally.
Value zoned_value(Value utc, std::int32_t offset_secs) {
  return Value::zoned(datatypes::ZonedDateTime{utc.as_timestamp(), datatypes::ZoneId{}, offset_secs});
}

Value list_value(std::vector<Value> elements) { return Value::list(Value::List(std::move(elements))); }

// The map case passes "b" before "a" and expects "a" before "b", so the order in which entries are
// given must not show in the debug text.
Value map_value(datatypes::PropMap::Entries entries) { return Value::map(datatypes::PropMap::from_entries(std::move(entries))); }

// A fixture of its own lets this suite reuse the `Cases` prefix and case names such as `IntStays`
// without a clash.
class WriteForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(WriteForm, GivesTheFormABatchLoadStores) {
  const FormCase& c = GetParam();
  const Value form = normalise_write_value(c.value);
  // Debug texts are compared instead of values because NaN is unequal to itself under
  // floating-point rules, and `NanStays` needs a comparison that can succeed.
  EXPECT_EQ(datatypes::value_debug(form), datatypes::value_debug(c.expected));
}

// Doubles just below 2^63 are 1024 apart, so 9223372036854774784 is the largest that still fits
// int64; beyond -2^63 the step is 2048, which gives the first float too low to convert. Dashes
// read day first and slashes month first, so "01-03-2024" and "3/1/2024" both mean 1 March. A
// timestamp becomes a date only when its seconds and nanoseconds are both zero: one nanosecond
// past midnight keeps it as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteForm,
    ::testing::Values(
        FormCase{"UniqueIdBecomesInt", Value::unique_id(4294967295u), Value::int64(4294967295)},
        FormCase{"IntStays", Value::int64(-3), Value::int64(-3)},
        FormCase{"WholeFloatBecomesInt", Value::float64(3.0), Value::int64(3)},
        FormCase{"NegativeZeroBecomesZero", Value::float64(-0.0), Value::int64(0)},
        FormCase{"LowestInt64FloatBecomesInt", Value::float64(-9223372036854775808.0),
                 Value::int64(std::numeric_limits<std::int64_t>::min())},
        FormCase{"FloatBelowTheInt64RangeStays", Value::float64(-9223372036854777856.0),
                 Value::float64(-9223372036854777856.0)},
        FormCase{"LargestFloatBelowTwoToTheSixtyThreeBecomesInt", Value::float64(9223372036854774784.0),
                 Value::int64(9223372036854774784)},
        FormCase{"FloatAtTwoToTheSixtyThreeStays", Value::float64(9223372036854775808.0),
                 Value::float64(9223372036854775808.0)},
        FormCase{"FractionalFloatStays", Value::float64(-2.5), Value::float64(-2.5)},
        FormCase{"NanStays", Value::float64(std::nan("")), Value::float64(std::nan(""))},
        FormCase{"MidnightDateTimeTextBecomesDate", Value::string("2024-03-01T00:00:00"), date_value(2024, 3, 1)},
        FormCase{"EightOClockTextBecomesLocalDateTime", Value::string("2024-03-01T08:00:00"), at(2024, 3, 1, 8 * 3600)},
        FormCase{"DateTextBecomesDate", Value::string("2024-03-01"), date_value(2024, 3, 1)},
        FormCase{"EightDigitsBecomeDate", Value::string("20240301"), date_value(2024, 3, 1)},
        FormCase{"DayFirstTextBecomesDate", Value::string("01-03-2024"), date_value(2024, 3, 1)},
        FormCase{"MonthFirstSlashTextBecomesDate", Value::string("3/1/2024"), date_value(2024, 3, 1)},
        // Each would read as a date; the shape test refuses it first.
        FormCase{"SevenCharactersStayText", Value::string("3/1/999"), Value::string("3/1/999")},
        FormCase{"SignedYearStaysText", Value::string("+2024-03-01"), Value::string("+2024-03-01")},
        FormCase{"SeparatorPastTheFifthCharacterStaysText", Value::string("12024-03-01"),
                 Value::string("12024-03-01")},
        FormCase{"NineDigitsStayText", Value::string("202403011"), Value::string("202403011")},
        FormCase{"DateLikeTextThatDoesNotReadStaysText", Value::string("2024-13-01"), Value::string("2024-13-01")},
        FormCase{"FractionalSecondsStayText", Value::string("2024-03-01T08:00:00.5"),
                 Value::string("2024-03-01T08:00:00.5")},
        FormCase{"MidnightLocalDateTimeBecomesDate", at(2024, 3, 1, 0), date_value(2024, 3, 1)},
        FormCase{"LocalDateTimeWithATimeStays", at(2024, 3, 1, 1), at(2024, 3, 1, 1)},
        FormCase{"LocalDateTimeWithNanosecondsStays",
                 Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(2024, 3, 1), 0, 1}),
                 Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(2024, 3, 1), 0, 1})},
        // 01:00 at +01:00 is midnight UTC; local midnight at +01:00 is 23:00 UTC the day before.
        FormCase{"ZonedAtUtcMidnightBecomesDate", zoned_value(at(2024, 3, 1, 0), 3600), date_value(2024, 3, 1)},
        FormCase{"ZonedAtLocalMidnightBecomesItsUtcWallTime", zoned_value(at(2024, 2, 29, 23 * 3600), 3600),
                 at(2024, 2, 29, 23 * 3600)},
        FormCase{"NestedListsTakeTheFormElementByElement",
                 list_value({Value::float64(1.0), list_value({Value::string("2024-03-01"), Value::float64(0.5)})}),
                 list_value({Value::int64(1), list_value({date_value(2024, 3, 1), Value::float64(0.5)})})},
        FormCase{"MapsTakeTheFormValueByValue",
                 map_value({{"b", Value::unique_id(2)}, {"a", map_value({{"t", at(2024, 3, 1, 0)}})}}),
                 map_value({{"a", map_value({{"t", date_value(2024, 3, 1)}})}, {"b", Value::int64(2)}})},
        FormCase{"OtherTextStays", Value::string("release 2024"), Value::string("release 2024")},
        FormCase{"BooleanStays", Value::boolean(false), Value::boolean(false)},
        FormCase{"DateStays", date_value(2024, 3, 1), date_value(2024, 3, 1)},
        FormCase{"DurationStays", Value::duration(datatypes::Duration{1, 2, 3, 4}),
                 Value::duration(datatypes::Duration{1, 2, 3, 4})}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::features::temporal
