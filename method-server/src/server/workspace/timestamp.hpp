#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrule::workspace {

// The inventory's time form: 19 characters, UTC, whole seconds, no zone ("2025-03-04T05:06:07").
std::string format_timestamp(std::int64_t unix_seconds);
std::optional<std::int64_t> parse_timestamp(std::string_view text);
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace ferrule::workspace
