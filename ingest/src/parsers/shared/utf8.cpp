#include "parsers/shared/utf8.hpp"

#include <cstdint>

namespace vantrel::ingest {
namespace {

// Length of the valid UTF-8 sequence at `at`, or the length of its maximal invalid subpart (at least 1) as a
// negative number.
int sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int need = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    if (at + i >= bytes.size()) return -i;
    const std::uint8_t next = byte(at + i);
    const bool in_range = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!in_range) return -i;
  }
  return need + 1;
}

// Whether the character starting at `at` is Unicode white space; `length` receives its byte length.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& length) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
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

std::string_view utf8_first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    ++at;
    while (at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const int length = sequence_length(bytes, at);
    if (length < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const int length = sequence_length(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append("\xEF\xBF\xBD");
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

std::string_view utf8_prefix_within(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.size() <= max_bytes) return bytes;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the character the cut falls in.
  while (end > 0 && (static_cast<std::uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
  return bytes.substr(0, end);
}

}  // namespace vantrel::ingest
