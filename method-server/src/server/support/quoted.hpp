#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ferrule::support {

// The quoted form agents and logs see for names and URIs: double quotes around the text, with backslash escapes
// for quotes, backslashes and control characters, so that a name holding a quote or a line feed cannot break the
// line it is shown in.
std::string quoted(std::string_view text);

// A path as text; bytes that are not valid UTF-8 become U+FFFD so that the text is always valid JSON.
std::string lossy_text(std::string_view bytes);
std::string display_path(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

}  // namespace ferrule::support
