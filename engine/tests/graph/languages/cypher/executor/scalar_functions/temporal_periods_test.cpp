/*
 * These tests pin how a date key names a period. The lenient reader turns text into a first day
 * plus a precision, and the period end is then worked out from those two values, not from the
 * text. The remaining tests cover the calendar start of a named period, the search in an ascending
 * date list, and the check that rejects a key too coarse for a series. Refusals are compared by
 * their full message, so a changed wording fails here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/languages/cypher/executor/scalar_functions/temporal_periods.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Date;

// The result is dereferenced without a check, so the three numbers must form a real calendar date.
Date ymd(int y, unsigned m, unsigned d) { return *datatypes::date_from_ymd(y, m, d); }

struct KeyCase {
  const char* key;
  DatePrecision precision;
  Date start;  // the key's date as the lenient reader gives it
  Date end;    // the last day of the period
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }

class DateKeys : public ::testing::TestWithParam<KeyCase> {};

// The end is computed from what the reader returned, so a wrong start or precision shows up in the
// last expectation too.
TEST_P(DateKeys, NameThePeriodFromTheirFirstToTheirLastDay) {
  const KeyCase& c = GetParam();
  const auto read = parse_lenient_date_text(c.key);
  // This must be an ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->precision, c.precision);
  EXPECT_EQ(read->date, c.start);
  EXPECT_EQ(period_end_date(read->date, read->precision), c.end);
}

// February appears in a leap year and a common year: "2024-2" ends on the 29th and "2023-2" on the
// 28th. A day key starts and ends on the same date, and the eight-digit form reads like the dashed
// one.
INSTANTIATE_TEST_SUITE_P(Table, DateKeys,
                         ::testing::Values(KeyCase{"2024", DatePrecision::year, ymd(2024, 1, 1), ymd(2024, 12, 31)},
                                           KeyCase{"2024-2", DatePrecision::month, ymd(2024, 2, 1), ymd(2024, 2, 29)},
                                           KeyCase{"2023-2", DatePrecision::month, ymd(2023, 2, 1), ymd(2023, 2, 28)},
                                           KeyCase{"2023-12", DatePrecision::month, ymd(2023, 12, 1), ymd(2023, 12, 31)},
                                           KeyCase{"2024-2-15", DatePrecision::day, ymd(2024, 2, 15), ymd(2024, 2, 15)},
                                           KeyCase{"20240215", DatePrecision::day, ymd(2024, 2, 15), ymd(2024, 2, 15)}));

// An out-of-range date is reported with its fields as numbers, so "01" comes back as "1". A field
// that is no number is quoted as written, and a leading dash leaves an empty year before it.
TEST(DateKeys, RefuseUnreadableTextsWithTheFieldAsWritten) {
  EXPECT_EQ(parse_lenient_date_text("2024-13-01").error(), "Invalid date: 2024-13-1 out of range");
  EXPECT_EQ(parse_lenient_date_text("2024-x").error(), "Invalid month 'x' in date string '2024-x'");
  EXPECT_EQ(parse_lenient_date_text("-2024").error(), "Invalid year '' in date string '-2024'");
  EXPECT_EQ(parse_lenient_date_text("1-2-3-4").error(),
            "Invalid date string '1-2-3-4'. Expected: 'YYYY', 'YYYY-M', 'YYYY-M-D' or 'YYYYMMDD'");
}

TEST(PeriodStart, MovesOnlyForMonthAndYear) {
  EXPECT_EQ(period_start_date(ymd(2024, 2, 10), "month"), ymd(2024, 2, 1));
  EXPECT_EQ(period_start_date(ymd(2024, 2, 10), "year"), ymd(2024, 1, 1));
  // A week is not moved to its first day: the date comes back unchanged.
  EXPECT_EQ(period_start_date(ymd(2024, 2, 10), "week"), ymd(2024, 2, 10));
}

// With duplicates the last one wins: 3 January stands at indexes 1 and 2, and the search gives 2.
// A date not in the list gives the index where it would be inserted, from 0 up to the list's size.
TEST(SortedDatesSearch, FindsTheLastEqualDateOrTheInsertionPoint) {
  const std::vector<Date> dates{ymd(2024, 1, 1), ymd(2024, 1, 3), ymd(2024, 1, 3), ymd(2024, 1, 7)};
  // Joins both results into one text, with the flag as 0 or 1, so "1:2" means found at index 2.
  const auto at = [&](Date d) {
    const DateSearch s = sorted_dates_search(dates, d);
    return std::to_string(s.found) + ":" + std::to_string(s.index);
  };
  EXPECT_EQ(at(ymd(2024, 1, 2)), "0:1");
  EXPECT_EQ(at(ymd(2024, 1, 3)), "1:2");
  EXPECT_EQ(at(ymd(2023, 12, 31)), "0:0");
  EXPECT_EQ(at(ymd(2024, 2, 1)), "0:4");
  const DateSearch empty = sorted_dates_search({}, ymd(2024, 1, 1));
  EXPECT_FALSE(empty.found);
  EXPECT_EQ(empty.index, 0u);
}

struct PrecisionCase {
  DatePrecision key;
  const char* resolution;
  const char* error;  // empty when the key passes
};
void PrintTo(const PrecisionCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.resolution); }

class KeyPrecision : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(KeyPrecision, RefusesKeysCoarserThanTheSeries) {
  const PrecisionCase& c = GetParam();
  const Status s = ts_key_precision_check(c.key, c.resolution);
  // A passing status becomes the empty string, so one comparison covers both the accepted and the
  // refused rows.
  EXPECT_EQ(s ? std::string() : std::string(s.error()), c.error);
}

// A key as fine as the series passes. The "week" row passes even with a year key, so the refusals
// cover only the day and month resolutions listed here.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyPrecision,
    ::testing::Values(
        PrecisionCase{DatePrecision::year, "day",
                      "ts_at() key precision 'year' is coarser than the series resolution 'day'; give a day-level key "
                      "such as 'YYYY-M-D', or use ts_sum/ts_avg/ts_series for a range"},
        PrecisionCase{DatePrecision::month, "day",
                      "ts_at() key precision 'month' is coarser than the series resolution 'day'; give a day-level key "
                      "such as 'YYYY-M-D', or use ts_sum/ts_avg/ts_series for a range"},
        PrecisionCase{DatePrecision::year, "month",
                      "ts_at() key precision 'year' is coarser than the series resolution 'month'; give a month-level "
                      "key such as 'YYYY-M', or use ts_sum/ts_avg/ts_series for a range"},
        PrecisionCase{DatePrecision::month, "month", ""}, PrecisionCase{DatePrecision::year, "year", ""},
        PrecisionCase{DatePrecision::day, "day", ""}, PrecisionCase{DatePrecision::year, "week", ""}));

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
