#pragma once

#include <cstddef>
#include <string_view>

namespace ferrule::support {

// The text without leading and trailing Unicode white space (ASCII's and the wide spaces, line ends included).
std::string_view trim_space(std::string_view text);
std::string_view trim_trailing_space(std::string_view text);

// The longest prefix of at most `max_bytes` bytes that ends on a UTF-8 character boundary.
std::string_view cut_at_byte(std::string_view text, std::size_t max_bytes);

}  // namespace ferrule::support
