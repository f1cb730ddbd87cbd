#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessel::datatypes {

inline constexpr std::size_t kZoneCount = 597;

// Zone names sorted by their bytes; ZoneId n names kZoneNames[n - 1].
extern const std::array<std::string_view, kZoneCount> kZoneNames;

}  // namespace tessel::datatypes
