#pragma once

#include <compare>
#include <cstdint>

#include "datatypes/civil_date.hpp"

namespace tessel::datatypes {

inline constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::uint64_t kNanosPerDay = 86'400 * kNanosPerSecond;
inline constexpr std::int32_t kSecondsPerDay = 86'400;
// The same units as signed integers, for durations and differences that may be negative.
inline constexpr std::int64_t kSignedNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kSignedNanosPerDay = 86'400 * kSignedNanosPerSecond;

// A local date and time without zone. `frac` may reach 1,000,000,000 or more only to mark a leap second.
struct LocalDateTime {
  Date date;
  std::uint32_t secs = 0;  // seconds since midnight
  std::uint32_t frac = 0;  // nanosecond fraction

  friend constexpr auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

struct Duration {
  std::int32_t months = 0;
  std::int32_t days = 0;
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;

  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
};

struct Point {
  double lat = 0.0;
  double lon = 0.0;
};

// Time of day with its UTC offset (the `Time` kind).
struct TimeWithOffset {
  std::uint64_t nanos = 0;       // nanoseconds since local midnight
  std::int32_t offset_secs = 0;  // seconds east of UTC

  // The UTC-normalised time of day; negative when the offset exceeds the local time of day.
  constexpr std::int64_t utc_nanos() const {
    return static_cast<std::int64_t>(nanos) -
           static_cast<std::int64_t>(offset_secs) * static_cast<std::int64_t>(kNanosPerSecond);
  }
};

// A zone number: 0 is a fixed offset without a named zone, 1..597 the positions of the zone table.
struct ZoneId {
  std::uint16_t number = 0;

  friend constexpr bool operator==(ZoneId, ZoneId) = default;
};

struct ZonedDateTime {
  LocalDateTime utc;
  ZoneId zone;
  std::int32_t offset_secs = 0;
};

}  // namespace tessel::datatypes
