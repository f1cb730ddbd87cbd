#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "graph/schema/blueprint_typing.hpp"

namespace tessel::graph::schema {
namespace {

std::string shown(const std::optional<datatypes::Date>& date) {
  return date ? datatypes::format_iso_date(*date) : std::string("none");
}

struct IntegerCase {
  std::string text;
  std::optional<std::int64_t> value;
};
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class BlueprintInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(BlueprintInteger, ReadsWholeValuesOnly) {
  EXPECT_EQ(parse_blueprint_integer(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BlueprintInteger,
    ::testing::Values(IntegerCase{"42", 42}, IntegerCase{"+42", 42}, IntegerCase{" -42\u00a0", -42},
                      IntegerCase{"1e3", 1000}, IntegerCase{"1.5e3", 1500}, IntegerCase{"2.50e2", 250},
                      IntegerCase{"1.0", 1}, IntegerCase{"7.", 7}, IntegerCase{".5e1", 5},
                      IntegerCase{"0.0e99999999999999999999", 0}, IntegerCase{"9223372036854775807", INT64_MAX},
                      IntegerCase{"-9223372036854775808", INT64_MIN}, IntegerCase{"-9.223372036854775808e18", INT64_MIN},
                      IntegerCase{"9223372036854775808", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                      IntegerCase{"15e-1", std::nullopt}, IntegerCase{"1e19", std::nullopt},
                      IntegerCase{"1e99999999999999999999", std::nullopt}, IntegerCase{"0x10", std::nullopt},
                      IntegerCase{"1,000", std::nullopt}, IntegerCase{"", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"1e", std::nullopt}, IntegerCase{"1..0", std::nullopt}, IntegerCase{".", std::nullopt}));

struct BoolCase {
  std::string text;
  std::optional<bool> value;
};
void PrintTo(const BoolCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class BlueprintBool : public ::testing::TestWithParam<BoolCase> {};

TEST_P(BlueprintBool, ReadsTheFixedWords) { EXPECT_EQ(parse_blueprint_bool(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, BlueprintBool,
                         ::testing::Values(BoolCase{" YES ", true}, BoolCase{"T", true}, BoolCase{"1", true},
                                           BoolCase{"True", true}, BoolCase{"No", false}, BoolCase{"0", false},
                                           BoolCase{"f", false}, BoolCase{"", std::nullopt},
                                           BoolCase{"on", std::nullopt}, BoolCase{"truee", std::nullopt},
                                           BoolCase{"falsee", std::nullopt}));

struct DateCase {
  std::string text;
  std::string date;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class BlueprintDatetime : public ::testing::TestWithParam<DateCase> {};

TEST_P(BlueprintDatetime, FindsTheDate) { EXPECT_EQ(shown(parse_blueprint_datetime(GetParam().text)), GetParam().date); }

INSTANTIATE_TEST_SUITE_P(
    Texts, BlueprintDatetime,
    ::testing::Values(DateCase{"2024-01-15", "2024-01-15"}, DateCase{" 2024-01-15 08:30:00 ", "2024-01-15"},
                      DateCase{"2024-01-15T08:30:00", "2024-01-15"}, DateCase{"20240115", "2024-01-15"},
                      DateCase{"+20240115", "2024-01-15"}, DateCase{"20240115.0", "2024-01-15"},
                      DateCase{"1700000000000", "2023-11-14"}, DateCase{"1.7e12", "2023-11-14"},
                      DateCase{"-100000000", "1969-12-30"}, DateCase{"2024-01-15 08:30", "none"},
                      DateCase{"2024-01-15T08:30:00Z", "none"}, DateCase{"2024-01-15 25:00:00", "none"},
                      DateCase{"5000000", "none"}, DateCase{"86400000", "none"}, DateCase{"-20240115", "none"},
                      DateCase{"20240230", "none"}, DateCase{"00000101", "none"}, DateCase{"20240115.5", "none"},
                      DateCase{"inf", "none"}, DateCase{"", "none"}, DateCase{"10000-01-01", "none"}));

TEST(CompactDate, ReadsYearZeroWhichTheBlueprintDateRefuses) {
  EXPECT_EQ(shown(parse_compact_date("00000101")), "0000-01-01");
  EXPECT_EQ(shown(parse_compact_date("2024011")), "none");
  EXPECT_EQ(shown(parse_compact_date("2024-01-1")), "none");
}

TEST(EpochMillisDate, RefusesCountsOfEightDigitsOrFewerAndDaysBeyondTheCalendar) {
  EXPECT_EQ(shown(epoch_millis_date(99'999'999)), "none");
  EXPECT_EQ(shown(epoch_millis_date(-99'999'999)), "none");
  EXPECT_EQ(shown(epoch_millis_date(100'000'000)), "1970-01-02");
  EXPECT_EQ(shown(epoch_millis_date(INT64_MAX)), "none");
  EXPECT_EQ(shown(compact_or_epoch_date(19'700'101)), "1970-01-01");
}

}  // namespace
}  // namespace tessel::graph::schema
