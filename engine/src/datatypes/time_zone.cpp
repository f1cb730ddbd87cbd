#include "datatypes/time_zone.hpp"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "datatypes/local_datetime.hpp"
#include "datatypes/posix_tz_rule.hpp"
#include "datatypes/zone_names.hpp"
#include "error/internal_fault.hpp"

namespace tessel::datatypes {
namespace {

constexpr const char* kZoneInfoDir = "/usr/share/zoneinfo/";
// sys_info ends at the far end of the date library's range after a zone's last listed transition.
constexpr std::int64_t kOpenEnded = std::int64_t{1} << 38;

struct ZoneData {
  const date::time_zone* tz = nullptr;
  // The rule the zone follows after its last listed transition; the compiled files list transitions only
  // up to 2037 and the date library does not apply this rule itself.
  std::optional<PosixTzRule> footer;
};

// The POSIX TZ string at the end of a TZif file (version 2 and later), or none.
std::optional<PosixTzRule> read_footer(std::string_view name) {
  std::ifstream in(std::string(kZoneInfoDir) + std::string(name), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 2 || bytes.back() != '\n') return std::nullopt;
  const auto start = bytes.rfind('\n', bytes.size() - 2);
  if (start == std::string::npos) return std::nullopt;
  return parse_posix_tz_rule(std::string_view(bytes).substr(start + 1, bytes.size() - start - 2));
}

// The database's zones in table order, located once. A name the machine's database lacks stays unlocated
// and reads as UTC, so that a stored value naming it still loads.
const std::array<ZoneData, kZoneCount>& located_zones() {
  static const auto zones = [] {
    std::array<ZoneData, kZoneCount> out{};
    for (std::size_t i = 0; i < kZoneCount; ++i) {
      try {
        out[i].tz = date::locate_zone(kZoneNames[i]);
        out[i].footer = read_footer(kZoneNames[i]);
      } catch (const std::exception&) {
        out[i] = ZoneData{};
      }
    }
    return out;
  }();
  return zones;
}

const ZoneData& located(ZoneId zone) {
  if (zone.number == 0 || zone.number > kZoneCount)
    error::raise_internal_fault("ZoneId " + std::to_string(zone.number) + " is not a named zone");
  return located_zones()[zone.number - 1];
}

// Whether an instant lies after the zone's last listed transition, where its footer rule applies.
bool beyond_listed_transitions(const ZoneData& zone, std::int64_t utc_seconds) {
  if (!zone.footer) return false;
  const date::sys_seconds instant{std::chrono::seconds{utc_seconds}};
  return zone.tz->get_info(instant).end.time_since_epoch().count() >= kOpenEnded;
}

std::int32_t offset_at_seconds(const ZoneData& zone, std::int64_t utc_seconds) {
  if (zone.tz == nullptr) return 0;
  if (beyond_listed_transitions(zone, utc_seconds)) return zone.footer->offset_at(utc_seconds);
  const date::sys_seconds instant{std::chrono::seconds{utc_seconds}};
  return static_cast<std::int32_t>(zone.tz->get_info(instant).offset.count());
}

}  // namespace

std::optional<ZoneId> zone_by_name(std::string_view name) {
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
  return offset_at_seconds(located(zone), epoch_seconds(utc));
}

WallTimeOffsets wall_time_offsets(ZoneId zone, const LocalDateTime& local) {
  const ZoneData& data = located(zone);
  if (data.tz == nullptr) return WallTimeOffsets{1, {0, 0}};
  const std::int64_t wall_seconds = epoch_seconds(local);
  if (beyond_listed_transitions(data, wall_seconds - 2 * kSecondsPerDay)) {
    // Under the footer rule a wall time has each offset o for which the instant wall - o is in force at o;
    // the larger offset gives the earlier instant, which is the one before the transition.
    const std::int32_t std_offset = data.footer->std_offset;
    const std::int32_t dst_offset = data.footer->dst_offset.value_or(std_offset);
    WallTimeOffsets out;
    for (std::int32_t o : {std::max(std_offset, dst_offset), std::min(std_offset, dst_offset)}) {
      if (out.count == 1 && out.offsets[0] == o) continue;
      if (offset_at_seconds(data, wall_seconds - o) == o) out.offsets[out.count++] = o;
    }
    return out;
  }
  const date::local_seconds wall{std::chrono::seconds{wall_seconds}};
  const date::local_info info = data.tz->get_info(wall);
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
    offset = preferred && *preferred == candidates.offsets[1] ? candidates.offsets[1] : candidates.offsets[0];
  } else {
    // A skipped wall time: read it with the offset in force two days earlier, which moves it forward by
    // the length of the gap, then take the offset in force at the instant reached.
    const auto probe_at = shift_seconds(local, -172'800);
    if (!probe_at) return std::nullopt;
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
  if (zone.number == 0) {
    const std::int32_t fixed = offset.value_or(0);
    const auto utc = shift_seconds(local, -static_cast<std::int64_t>(fixed));
    if (!utc) return std::nullopt;
    return ZonedDateTime{*utc, zone, fixed};
  }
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
