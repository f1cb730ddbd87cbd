#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::ingest::vault {

// The code point at `at` (U+FFFD for a broken sequence) and the byte length it takes (at least 1).
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;
};
CodePoint code_point_at(std::string_view text, std::size_t at);

bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);  // Unicode alphabetic or numeric
bool is_white_space(char32_t c);   // Unicode White_Space
void append_upper(std::string& out, char32_t c);
std::string lower_unicode(std::string_view text);

}  // namespace vantrel::ingest::vault
