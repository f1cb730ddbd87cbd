/*
 * Checks how to_string_text writes values as text, chiefly durations in ISO 8601 form. Each
 * duration case sets the four stored components directly, wraps them in a Value and compares the
 * resulting string. A final test covers null, a float and a boolean.
 */
#include <gtest/gtest.h>

#include <string>

#include "executor_test_support.hpp"
#include "graph/languages/cypher/executor/scalar_functions/text_to_string.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using cypher::testing::case_name;

struct DurationCase {
  const char* name;
  datatypes::Duration duration;
  const char* text;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

// Stores the components as given, without normalising them, so a case can pair negative seconds
// with positive nanoseconds.
datatypes::Duration duration(std::int32_t months, std::int32_t days, std::int64_t seconds, std::int32_t nanos) {
  datatypes::Duration d;
  d.months = months;
  d.days = days;
  d.seconds = seconds;
  d.nanos = nanos;
  return d;
}

class DurationText : public ::testing::TestWithParam<DurationCase> {};

// toString() of a duration value, as a parameter would carry it.
TEST_P(DurationText, IsIso8601) {
  const datatypes::Value text = to_string_text(datatypes::Value::duration(GetParam().duration));
  // Fatal on purpose: as_string below is meant for a value that is a string.
  ASSERT_TRUE(text.is(datatypes::ValueKind::String));
  EXPECT_EQ(text.as_string(), GetParam().text);
}

// Months split into years and months (14 is 1Y2M) and seconds into hours, minutes and seconds
// (3723 = 3600 + 120 + 3). Signs go on each written part, so -90 seconds is -1M-30S. Seconds and
// nanoseconds are summed before writing: -1 s plus 500,000,000 ns is -0.5S. Zero parts are left
// out, except that an all-zero duration still needs one and becomes PT0S.
INSTANTIATE_TEST_SUITE_P(
    Components, DurationText,
    ::testing::Values(DurationCase{"years_months_days", duration(14, 3, 0, 0), "P1Y2M3D"},
                      DurationCase{"hours_minutes_fraction", duration(0, 0, 3723, 500'000'000), "PT1H2M3.5S"},
                      DurationCase{"negative_minutes_and_seconds", duration(0, 0, -90, 0), "PT-1M-30S"},
                      DurationCase{"negative_fraction_alone", duration(0, 0, -1, 500'000'000), "PT-0.5S"},
                      DurationCase{"zero", duration(0, 0, 0, 0), "PT0S"},
                      DurationCase{"negative_months", duration(-14, 0, 0, 0), "P-1Y-2M"},
                      DurationCase{"whole_years_only", duration(24, 0, 0, 0), "P2Y"},
                      DurationCase{"nanosecond", duration(0, 0, 0, 1), "PT0.000000001S"},
                      DurationCase{"days_and_time", duration(0, 1, 3600, 0), "P1DT1H"}),
    [](const auto& info) { return case_name(info.param.name); });

// Null must remain a null value and not turn into the text "null". A whole float keeps its ".0",
// which tells it apart from an integer.
TEST(ToStringText, NullStaysNullAndOtherValuesUseTheirDisplayText) {
  EXPECT_TRUE(to_string_text(datatypes::Value::null()).is_null());
  EXPECT_EQ(to_string_text(datatypes::Value::float64(2.0)).as_string(), "2.0");
  EXPECT_EQ(to_string_text(datatypes::Value::boolean(false)).as_string(), "false");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
