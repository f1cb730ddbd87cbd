#pragma once

#include <string_view>

namespace ferrule::support {

// Unicode White_Space at either end removed, matched on UTF-8 encodings.
std::string_view trim_white_space(std::string_view text);
// Whether the text holds nothing but Unicode White_Space (true for the empty text).
inline bool is_all_white_space(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace ferrule::support
