#include "parsers/shared/utf8.hpp"

#include <cstdint>

namespace vantrel::ingest {
namespace {

// Whether the character starting at `at` is Unicode white space; `length` receives its byte length.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  const auto c = static_cast<std::uint8_t>(text[at]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  // Every multi-byte space above begins with one of these lead bytes; trimming runs on every comment line and
  // doc string, so the common character is settled without the table.
  if (c != 0xC2 && (c < 0xE1 || c > 0xE3)) return false;
  for (std::string_view space : kMultiByte) {
    if (text.substr(at).starts_with(space)) {
      length = space.size();
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && white_space_at(text, 0, length)) text.remove_prefix(length);
  while (!text.empty()) {
    // Step back to the first byte of the last character.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    if (!white_space_at(text, start, length) || start + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

std::size_t unicode_space_length(std::string_view text, std::size_t at) {
  std::size_t length = 0;
  return at < text.size() && white_space_at(text, at, length) ? length : 0;
}

std::string collapse_unicode_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_blank = false;
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (white_space_at(text, at, length)) {
      pending_blank = !out.empty();
      at += length;
      continue;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    out.push_back(text[at++]);
  }
  return out;
}

std::string_view utf8_first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    ++at;
    while (at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace vantrel::ingest
