/*
 * Maps zone names to numbers and converts wall times to UTC instants with the time zone database.
 * A zone number is its position in the sorted name table plus one, and the same position indexes a
 * list of database zones filled on first use. localize chooses among the offsets that
 * wall_time_offsets finds, and resolve_offset decides whether a given offset, the zone or both fix
 * the instant.
 */
#include "datatypes/time_zone.hpp"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/zone_names.hpp"
#include "error/internal_fault.hpp"

namespace tessel::datatypes {
namespace {

// The database's zones in table order, located once. A name the machine's database lacks stays unlocated
// and reads as UTC, so that a stored value naming it still loads.
const std::array<const date::time_zone*, kZoneCount>& located_zones() {
  // A function-local static is initialised once, even with concurrent first calls; afterwards it
  // is only read.
  static const auto zones = [] {
    std::array<const date::time_zone*, kZoneCount> out{};
    for (std::size_t i = 0; i < kZoneCount; ++i) {
      // The try sits inside the loop, so one missing name does not stop the zones after it from
      // being located.
      try {
        out[i] = date::locate_zone(kZoneNames[i]);
      } catch (const std::exception&) {
        out[i] = nullptr;
      }
    }
    return out;
  }();
  return zones;
}

const date::time_zone* located(ZoneId zone) {
  if (zone.number == 0 || zone.number > kZoneCount)
    error::raise_internal_fault("ZoneId " + std::to_string(zone.number) + " is not a named zone");
  return located_zones()[zone.number - 1];
}

}  // namespace

std::optional<ZoneId> zone_by_name(std::string_view name) {
  // The binary search needs kZoneNames in ascending order. It finds the first name not less than
  // the one sought, hence the equality test after it.
  const auto it = std::lower_bound(kZoneNames.begin(), kZoneNames.end(), name);
  if (it == kZoneNames.end() || *it != name) return std::nullopt;
  return ZoneId{static_cast<std::uint16_t>(it - kZoneNames.begin() + 1)};
}

std::string_view zone_name(ZoneId zone) {
  if (zone.number == 0 || zone.number > kZoneCount)
    error::raise_internal_fault("ZoneId " + std::to_string(zone.number) + " is not a named zone");
  return kZoneNames[zone.number - 1];
}

std::int32_t offset_at_utc(ZoneId zone, const LocalDateTime& utc) {
  const date::time_zone* tz = located(zone);
  if (tz == nullptr) return 0;
  const date::sys_seconds instant{std::chrono::seconds{epoch_seconds(utc)}};
  return static_cast<std::int32_t>(tz->get_info(instant).offset.count());
}

WallTimeOffsets wall_time_offsets(ZoneId zone, const LocalDateTime& local) {
  const date::time_zone* tz = located(zone);
  if (tz == nullptr) return WallTimeOffsets{1, {0, 0}};
  const date::local_seconds wall{std::chrono::seconds{epoch_seconds(local)}};
  const date::local_info info = tz->get_info(wall);
  switch (info.result) {
    case date::local_info::unique:
      return WallTimeOffsets{1, {static_cast<std::int32_t>(info.first.offset.count()), 0}};
    case date::local_info::ambiguous:
      return WallTimeOffsets{2,
                             {static_cast<std::int32_t>(info.first.offset.count()),
                              static_cast<std::int32_t>(info.second.offset.count())}};
    default: return WallTimeOffsets{};
  }
}

std::optional<ZonedInstant> localize(ZoneId zone, const LocalDateTime& local, std::optional<std::int32_t> preferred) {
  const WallTimeOffsets candidates = wall_time_offsets(zone, local);
  std::int32_t offset = 0;
  if (candidates.count == 1) {
    offset = candidates.offsets[0];
  } else if (candidates.count == 2) {
    // The preference counts only when it equals the second offset; otherwise the first wins. For
    // 02:30 repeated at +7,200 and +3,600 the first gives 00:30 UTC, the second 01:30.
    offset = preferred && *preferred == candidates.offsets[1] ? candidates.offsets[1] : candidates.offsets[0];
  } else {
    // A skipped wall time: read it with the offset in force two days earlier, which moves it forward by
    // the length of the gap, then take the offset in force at the instant reached.
    const auto probe_at = shift_seconds(local, -172'800);
    if (!probe_at) return std::nullopt;
    // If 02:30 is skipped as the offset goes from +3,600 to +7,200, this gives 01:30 UTC, where
    // +7,200 applies, so the wall time becomes 03:30.
    const auto utc = shift_seconds(local, -static_cast<std::int64_t>(offset_at_utc(zone, *probe_at)));
    if (!utc) return std::nullopt;
    return ZonedInstant{*utc, offset_at_utc(zone, *utc)};
  }
  const auto utc = shift_seconds(local, -static_cast<std::int64_t>(offset));
  if (!utc) return std::nullopt;
  return ZonedInstant{*utc, offset};
}

std::optional<ZonedDateTime> resolve_offset(const LocalDateTime& local, std::optional<std::int32_t> offset,
                                            ZoneId zone) {
  // Number 0 must be settled here, because the zone lookups below raise a fault for it.
  if (zone.number == 0) {
    const std::int32_t fixed = offset.value_or(0);
    const auto utc = shift_seconds(local, -static_cast<std::int64_t>(fixed));
    if (!utc) return std::nullopt;
    return ZonedDateTime{*utc, zone, fixed};
  }
  // A given offset fixes the instant, then the zone's own offset replaces it: 12:00 with offset 0
  // in a zone at +3,600 is stored as 12:00 UTC and reads 13:00 there.
  if (offset) {
    const auto utc = shift_seconds(local, -static_cast<std::int64_t>(*offset));
    if (!utc) return std::nullopt;
    return ZonedDateTime{*utc, zone, offset_at_utc(zone, *utc)};
  }
  const auto instant = localize(zone, local, std::nullopt);
  if (!instant) return std::nullopt;
  return ZonedDateTime{instant->utc, zone, instant->offset_secs};
}

}  // namespace tessel::datatypes
