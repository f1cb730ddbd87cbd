#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::docs {

// The adornment character of a reStructuredText adornment line (two or more of one of the 15 adornment
// characters, trailing white space allowed, leading white space not), or none.
std::optional<char> is_rst_underline(std::string_view line);

// The section titles of a reStructuredText text in document order, found by their underlines alone: neither the
// adornment character nor the level is kept. Never fails.
std::vector<std::string> rst_headings(std::string_view text);

}  // namespace vantrel::ingest::docs
