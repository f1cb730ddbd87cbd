#pragma once

#include <string_view>

namespace tessel::datatypes {

// The text without Unicode white space (the White_Space property) at either end; the bytes in between are
// not inspected, so invalid UTF-8 inside is left for the caller to judge.
std::string_view trim_unicode_whitespace(std::string_view text);

// True when the text holds nothing but Unicode white space.
inline bool is_unicode_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

}  // namespace tessel::datatypes
