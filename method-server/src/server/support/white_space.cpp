/*
 * Trims by measuring one encoded character at a time, at the front and then at the back, until the
 * measure is 0. The back is measured through the front's function, so both ends accept the same
 * characters.
 */
#include "server/support/white_space.hpp"

namespace ferrule::support {
namespace {

// The length of the White_Space character at the start of `text`, 0 when it starts with anything else.
std::size_t leading(std::string_view text) {
  static constexpr std::string_view kWide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8",
                                               "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (text.empty()) return 0;
  const char c = text.front();
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  // U+2000 to U+200A
  if (text.size() >= 3 && text.starts_with("\xE2\x80") && static_cast<unsigned char>(text[2]) >= 0x80 &&
      static_cast<unsigned char>(text[2]) <= 0x8A) {
    return 3;
  }
  for (std::string_view wide : kWide) {
    if (text.starts_with(wide)) return wide.size();
  }
  return 0;
}

// Tries the last one, two and three bytes and accepts a tail only when one white-space character
// fills it exactly. For "a\xC2\xA0" the tail \xA0 gives 0, then \xC2\xA0 gives 2.
std::size_t trailing(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    if (leading(text.substr(text.size() - length)) == length) return length;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading(text)) text.remove_prefix(n);
  while (std::size_t n = trailing(text)) text.remove_suffix(n);
  return text;
}

}  // namespace ferrule::support
