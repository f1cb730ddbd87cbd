#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::ingest {

// Lines of a text: its "\n" characters, plus one for a last line without one; 0 for an empty text.
std::uint32_t line_count(std::string_view text);

}  // namespace vantrel::ingest
