#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

struct ZoneSuffixSplit {
  std::string_view datetime;
  std::optional<std::string_view> zone;
};

// "text[Zone/Name]" into its two parts; none for a malformed bracket.
std::optional<ZoneSuffixSplit> split_zone_suffix(std::string_view text);

struct ZonedParseFailure {
  // Set when the text was well formed but named a zone outside the table.
  std::optional<std::string> unknown_zone;
};

// A date, or a date and time with an optional offset, with an optional "[zone]" suffix.
std::expected<ZonedDateTime, ZonedParseFailure> parse_zoned_datetime(std::string_view text);

// The UTC date-time shifted to its local form and written with its offset, e.g. "2024-03-31T03:30+02:00".
std::string format_datetime_with_offset(const LocalDateTime& utc, std::int32_t offset_secs);
// As above, followed by "[name]" for a named zone.
std::string format_zoned_datetime(const LocalDateTime& utc, std::int32_t offset_secs, ZoneId zone);
void append_zoned_datetime(std::string& out, const ZonedDateTime& value);

}  // namespace tessel::datatypes
