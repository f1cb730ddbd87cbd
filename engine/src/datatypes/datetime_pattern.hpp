#pragma once

#include <string>
#include <string_view>

#include "datatypes/temporal.hpp"

namespace tessel::datatypes {

inline constexpr std::string_view kDisplayPattern = "%Y-%m-%dT%H:%M:%S";
inline constexpr std::string_view kFractionPattern = "%Y-%m-%dT%H:%M:%S%.f";

// Writes a local date-time through a strftime-style pattern: %Y (four-digit year, signed outside
// 0000..9999), %m, %d, %H, %M, %S (60 for a leap second), %.f (a '.' and 3, 6 or 9 fraction digits, nothing
// when the fraction is zero), %.3f, %.6f, %.9f (that many digits), %F (%Y-%m-%d), %T (%H:%M:%S) and %%.
// Any other byte is copied.
void append_datetime_pattern(std::string& out, const LocalDateTime& t, std::string_view pattern);

}  // namespace tessel::datatypes
