#pragma once

#include <optional>
#include <string_view>

#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

// A text compared with a date: exactly eight digits read as YYYYMMDD; otherwise "%Y-%m-%d", "%Y/%m/%d",
// "%d-%m-%Y" and "%m/%d/%Y", in that order.
std::optional<Date> date_from_comparison_text(std::string_view text);

// A text compared with a date-time: "%Y-%m-%dT%H:%M:%S", else a date (as above) at midnight.
std::optional<LocalDateTime> datetime_from_comparison_text(std::string_view text);

}  // namespace tessel::datatypes

namespace tessel::datatypes {

// The date texts the date() function reads, white space at both ends ignored: "%Y-%m-%d" or "%Y%m%d".
std::optional<Date> parse_date_text(std::string_view text);

// A date-time text with an optional UTC offset: a date, optionally followed by 'T' and a time of day with
// an optional offset (at most 18 hours either way).
struct DatetimeReading {
  LocalDateTime local;
  std::optional<std::int32_t> offset_secs;
};
std::optional<DatetimeReading> parse_datetime_text(std::string_view text);

}  // namespace tessel::datatypes
