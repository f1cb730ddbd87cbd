#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::ingest {

// `text` without Unicode white space (the White_Space property) at either end. Expects valid UTF-8.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The first `limit` characters (code points, not bytes) of valid UTF-8 `text`; never splits a character.
std::string_view first_chars(std::string_view text, std::size_t limit);

}  // namespace vantrel::ingest
