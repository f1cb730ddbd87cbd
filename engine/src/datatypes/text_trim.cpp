#include "datatypes/text_trim.hpp"

#include <cstdint>

namespace tessel::datatypes {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence starting at `text[i]`; answers (code point, length) or length 0 when invalid.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return {0, 0};
  char32_t c = b0 & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len};
}

// Length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    const auto b = static_cast<std::uint8_t>(text[end - len]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: the character starts further back
    auto [c, n] = decode_at(text, end - len);
    return n == len && is_white_space(c) ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, n] = decode_at(text, begin);
    if (n == 0 || !is_white_space(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = white_space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tessel::datatypes
