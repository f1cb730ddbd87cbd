/*
 * Checks the reading and writing of clock times, UTC offsets, named zones and zoned datetimes,
 * then the POSIX rules that give a zone its offsets in later years. The early tables cover the
 * pieces on their own; parse_zoned_datetime is then tested on texts that combine a date, a time,
 * an offset and a bracketed zone. Its cases compare the UTC instant, the resolved offset and the
 * text written back, so an error in either direction shows. Offsets are in seconds, positive east
 * of UTC.
 */
#include <gtest/gtest.h>

#include "datatypes/local_datetime.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/posix_tz_rule.hpp"
#include "datatypes/time_zone.hpp"
#include "datatypes/zoned_datetime.hpp"
#include "datatypes/value_test_support.hpp"
#include "error/internal_fault.hpp"
#include "support/param_names.hpp"

namespace tessel::datatypes {
namespace {

using testing::at;

// Held as a 64-bit unsigned value so that products such as 43200 * kSec, far beyond 32 bits, don't
// overflow.
constexpr std::uint64_t kSec = kNanosPerSecond;

struct ClockCase {
  const char* text;
  std::optional<std::uint64_t> nanos;  // seconds * 1e9 + fraction, none when refused
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << test_support::quoted(c.text); }

class ParseTimeOfDay : public ::testing::TestWithParam<ClockCase> {};

// Comparing has_value first with ASSERT ends a mismatched case early, so the expected optional is
// read only when both sides hold a value.
TEST_P(ParseTimeOfDay, Shapes) {
  const auto got = parse_time_of_day(GetParam().text);
  ASSERT_EQ(got.has_value(), GetParam().nanos.has_value()) << GetParam().text;
  if (got) {
    // Folding both fields into one count checks them together: 07:30:15.5 is 27015 seconds plus
    // 500,000,000 nanoseconds.
    EXPECT_EQ(got->seconds * kSec + got->nanos, *GetParam().nanos) << GetParam().text;
  }
}

// Hours need two digits, and the colons may be left out. A fraction is accepted only after seconds
// and takes one to nine digits, so "07:30.5" and a bare trailing dot are refused. Hour 24 and
// second 60 are out of range. Surrounding blanks are trimmed, including the Unicode ones U+00A0
// and U+3000, but full-width digits are not read as digits.
INSTANTIATE_TEST_SUITE_P(Texts, ParseTimeOfDay,
                         ::testing::Values(ClockCase{"07", 7 * 3600 * kSec}, ClockCase{"0730", 27000 * kSec},
                                           ClockCase{"073015.5", 27015 * kSec + 500'000'000},
                                           ClockCase{"7:30", std::nullopt}, ClockCase{"07:30.5", std::nullopt},
                                           ClockCase{"12:00:00.", std::nullopt},
                                           ClockCase{"12:00:00.1234567890", std::nullopt},
                                           ClockCase{"12:00:00.123456789", 43200 * kSec + 123'456'789},
                                           ClockCase{"24:00", std::nullopt}, ClockCase{"23:59:60", std::nullopt},
                                           ClockCase{" 12:00 ", 43200 * kSec},
                                           ClockCase{"\u00a012:00\u3000", 43200 * kSec},
                                           ClockCase{"12:00:00:00", std::nullopt}, ClockCase{"1", std::nullopt},
                                           ClockCase{"+1:00", std::nullopt}, ClockCase{"１２:00", std::nullopt}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.text); });

TEST(FormatTimeOfDay, FieldsAndFractions) {
  // Seconds are left out when both they and the fraction are zero.
  EXPECT_EQ(format_time_of_day(0), "00:00");
  EXPECT_EQ(format_time_of_day((12 * 3600 + 34 * 60) * kSec), "12:34");
  EXPECT_EQ(format_time_of_day((12 * 3600 + 34 * 60 + 56) * kSec), "12:34:56");
  // A fraction forces the seconds to be written even at zero, and its digits come in groups of
  // three: 250 ms takes three, 1,000 ns takes six and 1 ns takes nine.
  EXPECT_EQ(format_time_of_day((12 * 3600 + 34 * 60) * kSec + 250'000'000), "12:34:00.250");
  EXPECT_EQ(format_time_of_day(1'000), "00:00:00.000001");
  EXPECT_EQ(format_time_of_day(1), "00:00:00.000000001");
  EXPECT_EQ(format_time_of_day(1'500'000), "00:00:00.001500");
}

// An empty secs means the text must be refused, which is different from an offset of 0.
struct OffsetCase {
  const char* text;
  std::optional<std::int32_t> secs;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << test_support::quoted(c.text); }

class ParseUtcOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ParseUtcOffset, Shapes) { EXPECT_EQ(parse_utc_offset(GetParam().text), GetParam().secs) << GetParam().text; }

// The limit is 18 hours either side, so 64800 is accepted and one second more is not. A sign is
// required unless the text is Z or z, hours take two digits, and minutes stop at 59. Seconds are
// allowed: +05:30:15 is 19800 + 15 = 19815.
INSTANTIATE_TEST_SUITE_P(Texts, ParseUtcOffset,
                         ::testing::Values(OffsetCase{"Z", 0}, OffsetCase{"z", 0}, OffsetCase{"+0530", 19800},
                                           OffsetCase{"+05:30", 19800}, OffsetCase{"-08", -28800},
                                           OffsetCase{"+18:00", 64800}, OffsetCase{"+18:00:01", std::nullopt},
                                           OffsetCase{"+19", std::nullopt}, OffsetCase{"+5", std::nullopt},
                                           OffsetCase{"+05:60", std::nullopt}, OffsetCase{"05:00", std::nullopt},
                                           OffsetCase{"+05:30:15", 19815}, OffsetCase{"-00:00", 0},
                                           OffsetCase{"", std::nullopt}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.text); });

// Zero is written as Z, and seconds appear only when they are not zero: 3661 is one hour, one
// minute and one second.
TEST(FormatUtcOffset, Forms) {
  EXPECT_EQ(format_utc_offset(0), "Z");
  EXPECT_EQ(format_utc_offset(19800), "+05:30");
  EXPECT_EQ(format_utc_offset(-28800), "-08:00");
  EXPECT_EQ(format_utc_offset(3661), "+01:01:01");
}

TEST(ParseTimeWithOffset, OffsetsAndFailures) {
  auto t = parse_time_with_offset("12:00");
  ASSERT_TRUE(t);
  // A time without an offset stays apart from one marked Z, whose offset is 0; treating both as 0
  // would lose that difference.
  EXPECT_EQ(t->offset_secs, std::nullopt);
  EXPECT_EQ(parse_time_with_offset("12:00Z")->offset_secs, 0);
  EXPECT_EQ(parse_time_with_offset("12:00z")->offset_secs, 0);
  EXPECT_EQ(parse_time_with_offset("12:00-05:00")->offset_secs, -18000);
  EXPECT_EQ(parse_time_with_offset("12:00 +01:00")->offset_secs, 3600);
  // A bracketed zone has a failure code of its own, so callers can tell it from malformed text.
  EXPECT_EQ(parse_time_with_offset("12:00[Europe/Oslo]").error(), TimeTextFailure::ZoneSuffix);
  // The sign is the first character here, so no time is left in front of the offset.
  EXPECT_EQ(parse_time_with_offset("-05:00").error(), TimeTextFailure::Invalid);
  EXPECT_EQ(parse_time_with_offset("12:00+25").error(), TimeTextFailure::Invalid);
  // The first argument is already local time: 12:30 is written unchanged and the offset is only
  // appended, not added.
  EXPECT_EQ(format_time_with_offset(12 * 3600 * kSec + 30 * 60 * kSec, 3600), "12:30+01:00");
  EXPECT_EQ(format_time_with_offset(8 * 3600 * kSec, 0), "08:00Z");
}

TEST(SplitZoneSuffix, Shapes) {
  auto s = split_zone_suffix("2024-01-05T10:00[UTC]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->datetime, "2024-01-05T10:00");
  EXPECT_EQ(s->zone, "UTC");
  // An empty name, a missing closing bracket, text after the bracket and a second opening bracket
  // all fail the split.
  EXPECT_FALSE(split_zone_suffix("x[]"));
  EXPECT_FALSE(split_zone_suffix("x[UTC"));
  EXPECT_FALSE(split_zone_suffix("x[UTC]y"));
  EXPECT_FALSE(split_zone_suffix("x[a[b]"));
  EXPECT_FALSE(split_zone_suffix("x["));
  // Text with no bracket at all is a success with no zone, not a failure.
  EXPECT_EQ(split_zone_suffix("plain")->zone, std::nullopt);
}

// Zone numbers must stay fixed, since a ZoneId carries only the number and a shifted table would
// make it name another zone.
TEST(ZoneTable, FixedNumbering) {
  EXPECT_EQ(zone_by_name("Africa/Abidjan")->number, 1);
  EXPECT_EQ(zone_by_name("America/New_York")->number, 171);
  EXPECT_EQ(zone_by_name("Etc/UTC")->number, 425);
  EXPECT_EQ(zone_by_name("Europe/Oslo")->number, 464);
  EXPECT_EQ(zone_by_name("UTC")->number, 593);
  EXPECT_EQ(zone_by_name("Zulu")->number, 597);
  // Lookup is case-sensitive, and an unknown name gives nullopt. An unknown number throws instead,
  // as with 598, the one after Zulu.
  EXPECT_EQ(zone_by_name("europe/oslo"), std::nullopt);
  EXPECT_EQ(zone_by_name("Factory"), std::nullopt);
  EXPECT_EQ(zone_name(ZoneId{464}), "Europe/Oslo");
  EXPECT_THROW((void)zone_name(ZoneId{598}), tessel::error::InternalFault);
}

// The written text is the normal form, which may differ from the input: "2024-01-05" comes back as
// "2024-01-05T00:00Z".
struct ZonedCase {
  const char* text;
  LocalDateTime utc;
  std::int32_t offset;
  const char* written;
};

void PrintTo(const ZonedCase& c, std::ostream* os) { *os << test_support::quoted(c.text); }

class ParseZonedDateTime : public ::testing::TestWithParam<ZonedCase> {};

TEST_P(ParseZonedDateTime, ResolvesAndWritesBack) {
  const auto z = parse_zoned_datetime(GetParam().text);
  ASSERT_TRUE(z) << GetParam().text;
  EXPECT_EQ(z->utc, GetParam().utc) << GetParam().text;
  EXPECT_EQ(z->offset_secs, GetParam().offset) << GetParam().text;
  EXPECT_EQ(format_zoned_datetime(z->utc, z->offset_secs, z->zone), GetParam().written);
}

// With no offset or zone the text is read as UTC. When both are given, the offset fixes the
// instant and the zone decides how it is shown: 10:00+05:00 is 05:00 UTC, which Oslo writes as
// 06:00+01:00. A wall time that occurs twice takes the earlier instant, so 02:30 on 27 October
// resolves with +02:00 to 00:30 UTC.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseZonedDateTime,
    ::testing::Values(ZonedCase{"2024-01-05", at(2024, 1, 5), 0, "2024-01-05T00:00Z"},
                      ZonedCase{"20240105T1000", at(2024, 1, 5, 10), 0, "2024-01-05T10:00Z"},
                      ZonedCase{"2024-01-05t10:00", at(2024, 1, 5, 10), 0, "2024-01-05T10:00Z"},
                      ZonedCase{"2024-01-05T10:00+05:00[Europe/Oslo]", at(2024, 1, 5, 5), 3600,
                                "2024-01-05T06:00+01:00[Europe/Oslo]"},
                      // Skipped wall time (02:00 -> 03:00): moves forward by the length of the gap.
                      ZonedCase{"2024-03-31T02:30[Europe/Oslo]", at(2024, 3, 31, 1, 30), 7200,
                                "2024-03-31T03:30+02:00[Europe/Oslo]"},
                      ZonedCase{"2024-10-27T02:30[Europe/Oslo]", at(2024, 10, 27, 0, 30), 7200,
                                "2024-10-27T02:30+02:00[Europe/Oslo]"},
                      ZonedCase{"2024-01-05T10:00:00.5-01:30", at(2024, 1, 5, 11, 30, 0, 500'000'000), -5400,
                                "2024-01-05T10:00:00.500-01:30"}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.text); });

TEST(ParseZonedDateTime, RepeatedWallTimeHonoursPreferredOffset) {
  const auto oslo = *zone_by_name("Europe/Oslo");
  const auto first = localize(oslo, at(2024, 10, 27, 2, 30), std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->utc, at(2024, 10, 27, 0, 30));
  EXPECT_EQ(first->offset_secs, 7200);
  // The same wall time with 3600 preferred picks the second occurrence, one hour later in UTC.
  const auto second = localize(oslo, at(2024, 10, 27, 2, 30), 3600);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->utc, at(2024, 10, 27, 1, 30));
  EXPECT_EQ(second->offset_secs, 3600);
}

TEST(ParseZonedDateTime, Failures) {
  const auto unknown = parse_zoned_datetime("2024-01-05T10:00[europe/oslo]");
  ASSERT_FALSE(unknown);
  // The rejected name is handed back as written, so a caller can report it.
  EXPECT_EQ(unknown.error().unknown_zone, "europe/oslo");
  // These texts are malformed, so unknown_zone must stay empty. The last one names a real zone but
  // lacks its closing bracket.
  for (const char* text : {"2024-13-05", "2024-01-05T", "2024-01-05T25:00", "x[UTC", "2024-01-05T10:00[Europe/Oslo"}) {
    const auto z = parse_zoned_datetime(text);
    ASSERT_FALSE(z) << text;
    EXPECT_EQ(z.error().unknown_zone, std::nullopt) << text;
  }
}

TEST(FormatDatetimeWithOffset, OutOfRangeShiftWritesUtc) {
  // 86,000 seconds is 23:53:20 on the last supported day. Adding the hour would pass the end of
  // the range, so the UTC fields are written unshifted with the offset still attached.
  const LocalDateTime last = LocalDateTime{*date_from_ymd(kMaxYear, 12, 31), 86'000, 0};
  EXPECT_EQ(format_datetime_with_offset(last, 3600), "+262142-12-31T23:53:20+01:00");
}

}  // namespace
}  // namespace tessel::datatypes

namespace tessel::datatypes {
namespace {

// An empty dst_offset means the rule has no daylight time.
struct RuleCase {
  const char* text;
  std::int32_t std_offset;
  std::optional<std::int32_t> dst_offset;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << test_support::quoted(c.text); }

class PosixRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PosixRules, Parse) {
  const auto rule = parse_posix_tz_rule(GetParam().text);
  ASSERT_TRUE(rule) << GetParam().text;
  EXPECT_EQ(rule->std_offset, GetParam().std_offset);
  EXPECT_EQ(rule->dst_offset, GetParam().dst_offset);
}

// POSIX counts offsets west of UTC as positive, so the sign flips: EST5 becomes -18000. Daylight
// time defaults to one hour ahead of standard, but a rule may state its own, even one behind it,
// as in IST-1GMT0. Names in angle brackets may hold digits and signs, and change times may be
// negative or past 24 hours, as in /-1 and /26.
INSTANTIATE_TEST_SUITE_P(Footers, PosixRules,
                         ::testing::Values(RuleCase{"EST5EDT,M3.2.0,M11.1.0", -18000, -14400},
                                           RuleCase{"<+0545>-5:45", 20700, std::nullopt},
                                           RuleCase{"IST-1GMT0,M10.5.0,M3.5.0/1", 3600, 0},
                                           RuleCase{"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", -7200, -3600},
                                           RuleCase{"IST-2IDT,M3.4.4/26,M10.5.0", 7200, 10800},
                                           RuleCase{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 37800, 39600}),
    [](const auto& info) { return test_support::gtest_literal_name(info.param.text); });

TEST(PosixRules, Refused) {
  // Refused in turn: empty text, a name that is too short, no offset, month 13, one change date
  // without its partner, and an unclosed angle bracket.
  for (const char* text : {"", "E5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0", "<EST5"})
    EXPECT_FALSE(parse_posix_tz_rule(text)) << text;
}

TEST(PosixRules, OffsetsFollowTheRuleInLaterYears) {
  // The compiled zone files list transitions to 2037 and leave later years to their footer rule. Which offsets
  // the rule gives depends on the zone-data release installed (ZoneOracle checks them against zoneinfo); what
  // holds under any release is that the rule repeats the offsets of the listed years, in summer and in winter.
  for (const char* name : {"America/New_York", "Australia/Sydney", "Europe/Oslo"}) {
    const auto zone = zone_by_name(name);
    ASSERT_TRUE(zone) << name;
    // January and July together catch both summer and winter offsets in either hemisphere.
    for (const unsigned month : {1u, 7u}) {
      const std::int32_t listed = offset_at_utc(*zone, at(2030, month, 1));
      EXPECT_EQ(offset_at_utc(*zone, at(2040, month, 1)), listed) << name << " month " << month;
      EXPECT_EQ(offset_at_utc(*zone, at(2999, month, 1)), listed) << name << " month " << month;
    }
  }
}

}  // namespace
}  // namespace tessel::datatypes
