/*
 * Converts between text and zoned date-times. Parsing works from the outside in: trim, cut off the
 * bracketed zone, split date from time at the T, then let resolve_offset combine the local time
 * with the offset and zone. Formatting starts from UTC fields and shifts them to local time. Zone
 * number 0 stands for no named zone in both directions.
 */
#include "datatypes/zoned_datetime.hpp"

#include <algorithm>

#include "datatypes/local_datetime.hpp"
#include "datatypes/text_trim.hpp"
#include "datatypes/time_of_day.hpp"
#include "datatypes/time_zone.hpp"

namespace tessel::datatypes {
namespace {

std::optional<Date> parse_either_date_pattern(std::string_view text) {
  if (auto d = parse_date_dashed(text)) return d;
  return parse_date_compact(text);
}

}  // namespace

// The returned views point into the caller's text and must not outlive it. In
// "2024-03-31T03:30[Europe/Paris]" the bracket is at index 16 of 30 bytes, so the zone is the 12
// bytes from index 17. At least one byte must stand between the brackets.
std::optional<ZoneSuffixSplit> split_zone_suffix(std::string_view text) {
  const auto open = text.find('[');
  if (open == std::string_view::npos) return ZoneSuffixSplit{text, std::nullopt};
  if (text.back() != ']' || text.size() < open + 3) return std::nullopt;
  const std::string_view zone = text.substr(open + 1, text.size() - open - 2);
  if (zone.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  return ZoneSuffixSplit{text.substr(0, open), zone};
}

std::expected<ZonedDateTime, ZonedParseFailure> parse_zoned_datetime(std::string_view text) {
  const auto invalid = std::unexpected(ZonedParseFailure{});
  const auto split = split_zone_suffix(trim_unicode_whitespace(text));
  if (!split) return invalid;
  ZoneId zone{0};
  if (split->zone) {
    const auto found = zone_by_name(*split->zone);
    // The zone is looked up before the date is read, so an unknown zone is reported even when the
    // date is bad too. The name is copied because split merely views the caller's text.
    if (!found) return std::unexpected(ZonedParseFailure{std::string(*split->zone)});
    zone = *found;
  }
  const std::string_view datetime = split->datetime;
  const auto t = datetime.find_first_of("Tt");
  LocalDateTime local;
  std::optional<std::int32_t> offset;
  // Without a T, t is npos and substr takes the whole text as the date.
  const auto date = parse_either_date_pattern(datetime.substr(0, t));
  if (!date) return invalid;
  local.date = *date;
  if (t != std::string_view::npos) {
    const auto time = parse_time_with_offset(datetime.substr(t + 1));
    if (!time) return invalid;
    local.secs = static_cast<std::uint32_t>(time->nanos / kNanosPerSecond);
    local.frac = static_cast<std::uint32_t>(time->nanos % kNanosPerSecond);
    offset = time->offset_secs;
  }
  const auto resolved = resolve_offset(local, offset, zone);
  if (!resolved) return invalid;
  return *resolved;
}

std::string format_datetime_with_offset(const LocalDateTime& utc, std::int32_t offset_secs) {
  const LocalDateTime local = shift_seconds(utc, offset_secs).value_or(utc);
  std::string out;
  append_iso_date(out, local.date);
  out += 'T';
  // Capping both parts keeps the sum under 24 hours, at most 86,399,999,999,999 nanoseconds. The
  // operands are 64-bit because that number does not fit in 32 bits.
  append_time_of_day(out, std::min<std::uint64_t>(local.secs, 86'399) * kNanosPerSecond +
                              std::min<std::uint64_t>(local.frac, 999'999'999));
  append_utc_offset(out, offset_secs);
  return out;
}

std::string format_zoned_datetime(const LocalDateTime& utc, std::int32_t offset_secs, ZoneId zone) {
  std::string out = format_datetime_with_offset(utc, offset_secs);
  if (zone.number != 0) {
    out += '[';
    out += zone_name(zone);
    out += ']';
  }
  return out;
}

void append_zoned_datetime(std::string& out, const ZonedDateTime& value) {
  out += format_zoned_datetime(value.utc, value.offset_secs, value.zone);
}

}  // namespace tessel::datatypes
