#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace vantrel::ingest {

// Validation and repair are the engine's; the source readers use them under these names.
using tessel::text::is_valid_utf8;
using tessel::text::utf8_lossy;
using tessel::text::utf8_prefix_within;

// `text` without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_space(std::string_view text);

// The byte length of the Unicode white-space character that starts at `at`, or 0 when none starts there.
std::size_t unicode_space_length(std::string_view text, std::size_t at);

// `text` with every run of Unicode white space replaced by one blank and none left at either end.
std::string collapse_unicode_space(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace vantrel::ingest
