#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode character classes and case mappings, independent of the machine's locale. Positions and counts are characters
// (Unicode scalar values), never bytes.
namespace tessel::text {

// The White_Space property.
bool is_unicode_white_space(char32_t c) noexcept;
// The Alphabetic property, or a numeric general category (decimal digit, letter number, other number).
bool is_alphanumeric(char32_t c) noexcept;

// The full Unicode case mappings of the whole text (a final capital sigma lowers to final sigma), appended.
void append_lower_case(std::string& out, std::string_view text);
void append_upper_case(std::string& out, std::string_view text);

// One character of `text` at byte `pos` (< size): its scalar value and byte length. An invalid sequence reads as
// one U+FFFD of one byte, so every walk advances.
struct Utf8Char {
  char32_t scalar;
  std::size_t length;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t pos) noexcept;

// The byte offset after the first `chars` characters of `text`, or its size when it has fewer.
std::size_t utf8_offset_of(std::string_view text, std::size_t chars) noexcept;

}  // namespace tessel::text
