/*
 * Compares instants as text: shown and utc_text flatten each result, so one string comparison
 * covers the date, the time and whether the value is a plain date. The offset cases arrive as
 * tab-separated rows from a Python script, while the other tests hold their cases in tables. The
 * overlap test passes unconverted property values as bounds, so reading a bound and comparing it
 * with the range are exercised together.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "support/python_cases.hpp"
#include "valid_time_test_support.hpp"

// The readers of validity bounds and the overlap test of a range: the UTC instant of offset texts against
// Python's datetime on this machine, the conversion errors with the end they belong to, and the overlap rules
// of closed and half-open intervals.
namespace tessel::graph::features::temporal {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;

using testing::at;
using testing::date;
using testing::day;
using testing::instant_at;

// The seconds of the day are split by division: 84600 gives 23 hours, 1410 % 60 = 30 minutes and 0
// seconds, so T23:30:00.
std::string utc_text(const LocalDateTime& t) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "T%02u:%02u:%02u", t.secs / 3600, t.secs / 60 % 60, t.secs % 60);
  return datatypes::format_iso_date(t.date) + clock;
}

std::string shown(const std::optional<ValidInstant>& v) {
  if (!v) return "none";
  if (v->is_date) return "date " + datatypes::format_iso_date(v->at.date);
  return utc_text(v->at);
}

TEST(ValidTimeText, ReadsTheUtcInstantPythonReads) {
  std::string problem;
  std::istringstream in(tessel::testing::python_cases("VANTREL_VALID_TIME_CASES", "valid_time_cases.py", problem));
  ASSERT_EQ(problem, "");
  std::size_t checked = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string text, utc, offset;
    // The third field runs to the end of the line, and a row without an offset holds "-" there,
    // since reading an empty last field would fail.
    ASSERT_TRUE(std::getline(fields, text, '\t') && std::getline(fields, utc, '\t') && std::getline(fields, offset))
        << line;
    // The same utc field is compared with shown here and with utc_text below, so each row must be
    // a date-time: a plain date would carry a prefix in one and not in the other.
    EXPECT_EQ(shown(parse_valid_time_text(text)), utc) << text;
    const auto value = datetime_value_from_text(text);
    ASSERT_TRUE(value.has_value()) << text;
    // The offset decides the expected kind: a text without one stays a local timestamp, and one
    // with +02:00 must keep 7200 seconds beside its UTC time.
    if (offset == "-") {
      ASSERT_TRUE(value->is(datatypes::ValueKind::Timestamp)) << text;
      EXPECT_EQ(utc_text(value->as_timestamp()), utc) << text;
    } else {
      ASSERT_TRUE(value->is(datatypes::ValueKind::ZonedDateTime)) << text;
      EXPECT_EQ(utc_text(value->as_zoned().utc), utc) << text;
      EXPECT_EQ(value->as_zoned().offset_secs, std::stoi(offset)) << text;
      EXPECT_EQ(value->as_zoned().zone.number, 0) << text;
    }
    ++checked;
  }
  // Without this count, a script that printed nothing would pass with no row compared.
  EXPECT_GT(checked, 200U);
}

// The offset is subtracted, which can move the day or the year: 01:00 at +02:00 is 23:00 the day
// before, and 23:30 at -01:00 on 31 December is 00:30 on 1 January.
TEST(ValidTimeText, ReadsDatesAndRefusesWhatIsNoInstant) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2024-05-01", "date 2024-05-01"},
      {"2024-05-01T10:00+02:00", "2024-05-01T08:00:00"},
      {"2024-05-01T01:00+02:00", "2024-04-30T23:00:00"},
      {"2024-12-31T23:30-01:00", "2025-01-01T00:30:00"},
      {"yesterday", "none"},
      {"", "none"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(shown(parse_valid_time_text(text)), want) << text;
  // Past 18 hours no fixed offset is held; at 18 hours it is.
  EXPECT_FALSE(datetime_value_from_text("2024-05-01T10:00+19:00").has_value());
  EXPECT_TRUE(datetime_value_from_text("2024-05-01T10:00+18:00").has_value());
  EXPECT_FALSE(datetime_value_from_text("not a time").has_value());
}

// The expected message is the value as text, its type in brackets and a fixed ending, with strings
// in quotes. Null is refused here, but value_to_instant_bound accepts it below.
TEST(ValueToInstant, NamesTheValueItsTypeAndTheEnd) {
  const std::string expectation = " is not a date, a local datetime, a zoned datetime or an ISO date/datetime string";
  struct Case {
    Value value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Value::null(), "null (NULL)" + expectation},
      {Value::int64(42), "42 (INTEGER)" + expectation},
      {Value::float64(1.5), "1.5 (FLOAT)" + expectation},
      {Value::boolean(true), "true (BOOLEAN)" + expectation},
      {Value::string("yesterday"), "'yesterday' (STRING)" + expectation},
  };
  for (const Case& c : cases) {
    const auto got = value_to_instant(c.value);
    ASSERT_FALSE(got.has_value()) << c.message;
    EXPECT_EQ(property_value_kind_error(got.error()), c.message);
  }
  EXPECT_EQ(shown(*value_to_instant(date(2024, 2, 29))), "date 2024-02-29");
  EXPECT_EQ(shown(*value_to_instant(Value::timestamp(at(2024, 2, 29, 23, 59)))), "2024-02-29T23:59:00");

  // A bound's error says which end it was read for; a null bound is an open end.
  EXPECT_EQ(value_to_instant_bound(Value::int64(1), BoundEnd::To).error().end, BoundEnd::To);
  EXPECT_FALSE(value_to_instant_bound(Value::null(), BoundEnd::To)->has_value());
  const auto bad_to = valid_during_bounds(date(2024, 1, 1), Value::int64(7), ValidInstant::date(day(2024, 1, 1)),
                                          ValidInstant::date(day(2024, 1, 2)), ValidityConvention::Closed);
  ASSERT_FALSE(bad_to.has_value());
  EXPECT_EQ(bad_to.error().end, BoundEnd::To);
  EXPECT_EQ(bad_to.error().text, "7");
  // The from-end is read first: with both bounds bad, the error is the from-end's.
  const auto both_bad = valid_at_bounds(Value::string("x"), Value::int64(7), ValidInstant::date(day(2024, 1, 1)),
                                        ValidityConvention::Closed);
  ASSERT_FALSE(both_bad.has_value());
  EXPECT_EQ(both_bad.error().end, BoundEnd::From);
}

// from and to are the stored bounds, still unconverted, where null leaves an end open; start and
// end are the queried range.
struct OverlapCase {
  std::string label;
  Value from;
  Value to;
  ValidInstant start;
  ValidInstant end;
  ValidityConvention convention;
  bool want;
};

// The range's end is inclusive under both conventions, so a range ending on the from day overlaps.
// The to bound differs: a range starting on 1 March misses a half-open interval that ends that day
// but meets a closed one, which covers the whole day, 23:00 included. The interval must also hold
// something itself: one from June to January is refused although the range from January to
// December reaches both ends.
TEST(ValidDuringBounds, DecidesOverlapByTheIntervalRules) {
  constexpr auto kClosed = ValidityConvention::Closed;
  constexpr auto kHalfOpen = ValidityConvention::HalfOpen;
  const auto d = [](std::uint32_t m, std::uint32_t dd) { return ValidInstant::date(day(2024, m, dd)); };
  // In the offset rows, 01:00+02:00 on 1 May is 23:00 on 30 April, before the range ends at 23:30,
  // while 03:00+02:00 is 01:00 on 1 May and falls after it.
  const std::vector<OverlapCase> cases = {
      {"inside", date(2024, 1, 1), date(2024, 12, 31), d(3, 1), d(4, 1), kClosed, true},
      {"range ends on the from day", date(2024, 3, 1), date(2024, 12, 31), d(1, 1), d(3, 1), kClosed, true},
      {"range ends on the from day, half-open", date(2024, 3, 1), date(2024, 12, 31), d(1, 1), d(3, 1), kHalfOpen,
       true},
      {"range ends before from", date(2024, 3, 2), date(2024, 12, 31), d(1, 1), d(3, 1), kClosed, false},
      {"range starts on the to day, closed", date(2024, 1, 1), date(2024, 3, 1), d(3, 1), d(4, 1), kClosed, true},
      {"range starts on the to day, half-open", date(2024, 1, 1), date(2024, 3, 1), d(3, 1), d(4, 1), kHalfOpen,
       false},
      {"range starts at 23:00 on the closed to day", date(2024, 1, 1), date(2024, 3, 1),
       instant_at(at(2024, 3, 1, 23, 0)), d(4, 1), kClosed, true},
      {"range starts after to", date(2024, 1, 1), date(2024, 3, 1), d(3, 2), d(4, 1), kClosed, false},
      {"a date-time to against a date start", date(2024, 1, 1), Value::timestamp(at(2024, 3, 1, 12, 0)), d(3, 1),
       d(4, 1), kHalfOpen, true},
      {"open from", Value::null(), date(2024, 3, 1), d(1, 1), d(2, 1), kClosed, true},
      {"open to", date(2024, 3, 1), Value::null(), d(5, 1), d(6, 1), kHalfOpen, true},
      {"both open", Value::null(), Value::null(), d(5, 1), d(6, 1), kClosed, true},
      {"inverted interval", date(2024, 6, 1), date(2024, 1, 1), d(1, 1), d(12, 1), kClosed, false},
      {"empty half-open interval", date(2024, 6, 1), date(2024, 6, 1), d(1, 1), d(12, 1), kHalfOpen, false},
      {"single-day closed interval", date(2024, 6, 1), date(2024, 6, 1), d(1, 1), d(12, 1), kClosed, true},
      {"offset text bound", Value::string("2024-05-01T01:00+02:00"), Value::null(),
       instant_at(at(2024, 4, 1, 0, 0)), instant_at(at(2024, 4, 30, 23, 30)), kClosed, true},
      {"offset text bound after the range", Value::string("2024-05-01T03:00+02:00"), Value::null(),
       instant_at(at(2024, 4, 1, 0, 0)), instant_at(at(2024, 4, 30, 23, 30)), kClosed, false},
  };
  for (const OverlapCase& c : cases) {
    const auto got = valid_during_bounds(c.from, c.to, c.start, c.end, c.convention);
    ASSERT_TRUE(got.has_value()) << c.label;
    EXPECT_EQ(*got, c.want) << c.label;
  }
}

}  // namespace
}  // namespace tessel::graph::features::temporal
