#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::datatypes {

// The rule a zone follows after its last listed transition: a POSIX TZ string such as
// "EST5EDT,M3.2.0,M11.1.0" or "<+0330>-3:30" (the footer of a TZif file). Offsets are kept in seconds east
// of UTC, the opposite sign of the text.
struct PosixTzRule {
  struct Transition {
    enum class Form : std::uint8_t { MonthWeekDay, JulianNoLeap, ZeroBasedDay } form = Form::MonthWeekDay;
    std::uint32_t month = 0, week = 0, weekday = 0;  // Mm.w.d (week 5 is the last)
    std::uint32_t day = 0;                           // Jn (1..365) or n (0..365)
    std::int32_t time = 7200;                        // seconds after local midnight, may be negative or past 24h
  };

  std::int32_t std_offset = 0;
  std::optional<std::int32_t> dst_offset;  // none: no daylight saving
  Transition start;                        // standard to daylight time, in standard local time
  Transition end;                          // daylight to standard time, in daylight local time

  // The offset in force at an instant (seconds since the epoch, UTC).
  std::int32_t offset_at(std::int64_t utc_seconds) const;
};

std::optional<PosixTzRule> parse_posix_tz_rule(std::string_view text);

}  // namespace tessel::datatypes
