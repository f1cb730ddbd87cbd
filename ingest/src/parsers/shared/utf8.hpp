#pragma once

#include <string>
#include <string_view>

namespace vantrel::ingest {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of `bytes` that does not end inside a multi-byte character.
std::string_view utf8_prefix_within(std::string_view bytes, std::size_t max_bytes);

// `text` without Unicode white space (the White_Space property) at either end.
std::string_view trim_unicode_space(std::string_view text);

// The first `count` characters of `text` (all of it when it is shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t count);

}  // namespace vantrel::ingest
