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
