#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

// Whole seconds since 1970-01-01T00:00:00 of a local (or UTC) date-time; the fraction is not included.
std::int64_t epoch_seconds(const LocalDateTime& t);

// The date-time at `seconds` since the epoch with the given fraction; none outside the date range.
std::optional<LocalDateTime> local_datetime_from_epoch_seconds(std::int64_t seconds, std::uint32_t frac);

// The date-time moved by whole seconds (the fraction kept); none outside the date range.
std::optional<LocalDateTime> shift_seconds(const LocalDateTime& t, std::int64_t seconds);

// "%Y-%m-%dT%H:%M:%S" followed, when the fraction is not zero, by '.' and 3, 6 or 9 digits; a leap
// second (fraction of one second or more) is written as second 60. `separator` sits between date and time.
void append_local_datetime(std::string& out, const LocalDateTime& t, char separator = 'T', bool with_fraction = true);
std::string format_local_datetime(const LocalDateTime& t, char separator = 'T', bool with_fraction = true);

// Reads "YYYY-MM-DDTHH:MM:SS" with an optional '.' and 1..9 fraction digits (second 60 is a leap second).
std::optional<LocalDateTime> parse_local_datetime_iso(std::string_view text);

}  // namespace tessel::datatypes
