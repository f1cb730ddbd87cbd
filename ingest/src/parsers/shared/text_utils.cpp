/*
 * Trims white space from UTF-8 text and cuts it after a number of characters, returning views into
 * the input rather than copies. The forward trim takes a character's length from its lead byte,
 * while the backward trim steps over continuation bytes to find the lead; both then decode the
 * character and test its code point.
 */
#include "parsers/shared/text_utils.hpp"

#include <cstdint>

namespace vantrel::ingest {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the character that starts with `lead`, 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    // The lead gives the high bits and each continuation byte six more: C2 A0 becomes 2 << 6 |
    // 0x20 = 0xA0, the no-break space.
    case 2: return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4:
      return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 | (char32_t{byte(2)} & 0x3F) << 6 |
             (byte(3) & 0x3F);
    default: return byte(0);
  }
}

}  // namespace

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[i]));
    // The length is tested first, so a character cut off by the end of the text is not decoded.
    if (i + length > text.size() || !is_white_space(decode(text, i, length))) break;
    i += length;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!is_white_space(decode(text, start, end - start))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

std::string_view first_chars(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < limit && i < text.size(); ++count) {
    // Steps past the lead byte, then takes its continuation bytes along: limit 2 on "aéb" ends
    // after 3 bytes.
    ++i;
    while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
  }
  return text.substr(0, i);
}

}  // namespace vantrel::ingest
