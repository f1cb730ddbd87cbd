#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Trimming texts, and cutting them to a number of characters (Unicode scalar values, not bytes), so a cut never splits one.
namespace tessel::mcp::tools {

// The first `limit` characters of `text`, or all of it when it is shorter.
std::string_view first_chars(std::string_view text, std::size_t limit);

// `text` without the white space at either end.
std::string_view trim_blanks(std::string_view text);

// `text` when it has at most `limit` characters, else its first `limit` followed by "…".
std::string truncate_chars(std::string_view text, std::size_t limit);

}  // namespace tessel::mcp::tools
