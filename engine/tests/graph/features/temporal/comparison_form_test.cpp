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

Value at(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t secs) {
  return Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(y, m, d), secs, 0});
}

struct FormCase {
  std::string name;
  Value value;
  Value expected;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class ComparisonForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ComparisonForm, GivesTheFormValidTimeComparesIn) {
  const FormCase& c = GetParam();
  const Value form = normalise_value_for_comparison(c.value);
  EXPECT_EQ(form.kind(), c.expected.kind()) << datatypes::value_debug(form);
  EXPECT_EQ(form, c.expected) << datatypes::value_debug(form);
}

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

}  // namespace
}  // namespace tessel::graph::features::temporal
