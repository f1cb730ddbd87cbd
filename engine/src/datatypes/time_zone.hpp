#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

// Zone lookup by exact name (case-sensitive, no normalisation); none for a name outside the table.
std::optional<ZoneId> zone_by_name(std::string_view name);
// The name of a named zone (1..597); 0 or a number above 597 is an internal fault.
std::string_view zone_name(ZoneId zone);

// The zone's offset (standard plus daylight saving) in force at a UTC instant.
std::int32_t offset_at_utc(ZoneId zone, const LocalDateTime& utc);

// The offsets a wall time may have in the zone: one, two for a repeated wall time (the offset in force
// before the transition first), none for a skipped wall time.
struct WallTimeOffsets {
  std::uint8_t count = 0;
  std::int32_t offsets[2] = {0, 0};
};
WallTimeOffsets wall_time_offsets(ZoneId zone, const LocalDateTime& local);

struct ZonedInstant {
  LocalDateTime utc;
  std::int32_t offset_secs = 0;
};

// A wall time in a named zone as an instant: a repeated wall time takes the earlier instant unless the
// preferred offset names the later one; a skipped wall time moves forward by the length of the gap.
std::optional<ZonedInstant> localize(ZoneId zone, const LocalDateTime& local, std::optional<std::int32_t> preferred);

// A local date-time with an optional offset in a zone (0: fixed offset, UTC when none is given).
std::optional<ZonedDateTime> resolve_offset(const LocalDateTime& local, std::optional<std::int32_t> offset, ZoneId zone);

}  // namespace tessel::datatypes
