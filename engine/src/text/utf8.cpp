#include "text/utf8.hpp"

#include <cstring>

namespace tessel::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence starting at `at`: its length when it is valid, otherwise the length of its maximal
// invalid subpart as a negative number (at least 1 byte). A subpart cut off by the end of the input
// reports the bytes it has, which callers tell apart by reaching the end.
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
    if (lead == 0xE0) low = 0xA0;  // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // above are surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;  // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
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

// Where the run of ASCII bytes that starts at `at` ends. Column data and names are mostly ASCII, so
// sixteen bytes are tested at once for a set high bit before any byte is looked at alone.
std::size_t ascii_run_end(std::string_view bytes, std::size_t at) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  while (size - at >= 16) {
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, data + at, 8);
    std::memcpy(&high, data + at + 8, 8);
    if (((low | high) & kHighBits) != 0) break;
    at += 16;
  }
  while (at < size && static_cast<std::uint8_t>(data[at]) < 0x80) ++at;
  return at;
}

// The length of the longest valid UTF-8 prefix.
std::size_t valid_prefix_length(std::string_view bytes) noexcept {
  std::size_t at = 0;
  while (true) {
    at = ascii_run_end(bytes, at);
    if (at == bytes.size()) return at;
    const int length = sequence_length(bytes, at);
    if (length <= 0) return at;
    at += static_cast<std::size_t>(length);
  }
}

}  // namespace

std::optional<Utf8Error> utf8_check(std::string_view bytes) {
  const std::size_t at = valid_prefix_length(bytes);
  if (at == bytes.size()) return std::nullopt;
  const int length = -sequence_length(bytes, at);
  const bool cut_off = at + static_cast<std::size_t>(length) >= bytes.size() && length > 0 &&
                       static_cast<std::uint8_t>(bytes[at]) >= 0xC2 && static_cast<std::uint8_t>(bytes[at]) <= 0xF4;
  return Utf8Error{at, cut_off ? 0 : static_cast<std::size_t>(length)};
}

std::string utf8_error_text(const Utf8Error& error) {
  if (error.error_len == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(error.error_len) + " bytes from index " +
         std::to_string(error.valid_up_to);
}

bool is_valid_utf8(std::string_view bytes) { return valid_prefix_length(bytes) == bytes.size(); }

bool is_ascii(std::string_view bytes) noexcept { return ascii_run_end(bytes, 0) == bytes.size(); }

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) noexcept {
  const int length = sequence_length(text, pos);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void append_utf8(std::string& out, std::uint32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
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
      text.append(kReplacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

std::size_t utf8_char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const int length = sequence_length(text, at);
    at += static_cast<std::size_t>(length > 0 ? length : -length);
  }
  return count;
}

void utf8_decode(std::string_view text, std::vector<char32_t>& out) {
  for (std::size_t at = 0; at < text.size();) {
    const int length = sequence_length(text, at);
    if (length <= 0) {
      out.push_back(U'\uFFFD');
      at += static_cast<std::size_t>(-length);
      continue;
    }
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    char32_t scalar = 0;
    switch (length) {
      case 1: scalar = byte(0); break;
      case 2: scalar = (char32_t{byte(0) & 0x1Fu} << 6) | (byte(1) & 0x3Fu); break;
      case 3: scalar = (char32_t{byte(0) & 0x0Fu} << 12) | (char32_t{byte(1) & 0x3Fu} << 6) | (byte(2) & 0x3Fu); break;
      default:
        scalar = (char32_t{byte(0) & 0x07u} << 18) | (char32_t{byte(1) & 0x3Fu} << 12) |
                 (char32_t{byte(2) & 0x3Fu} << 6) | (byte(3) & 0x3Fu);
    }
    out.push_back(scalar);
    at += static_cast<std::size_t>(length);
  }
}

std::string_view utf8_prefix_within(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.size() <= max_bytes) return bytes;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the character the cut falls in.
  while (end > 0 && (static_cast<std::uint8_t>(bytes[end]) & 0xC0) == 0x80) --end;
  return bytes.substr(0, end);
}

}  // namespace tessel::text
