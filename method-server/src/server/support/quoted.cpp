/*
 * Turns arbitrary bytes into text that can be shown. One strict UTF-8 decoder serves both the
 * validity check and the lossy conversion, so the two agree on what is valid. Quoting is separate:
 * it escapes ASCII characters and leaves higher bytes as they are.
 */
#include "server/support/quoted.hpp"

#include <cstdint>
#include <cstdio>

namespace ferrule::support {
namespace {

// Length of the UTF-8 sequence that starts at `at`, or 0 when the bytes there are not a valid sequence.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  // `at` must lie inside `bytes`. For E2 82 AC the lead gives length 3 and code 0x2, which grows
  // to 0x82 and then 0x20AC.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // Leads C0 and C1 could only start overlong forms, so two-byte sequences need no check of their
  // value below.
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and the bytes past the end are not read.
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string lossy_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // Advances one byte only, so that a valid character right after a bad byte is kept; a lone
      // E2 82 thus becomes two replacement characters.
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::string display_path(const std::filesystem::path& path) { return lossy_text(path.native()); }

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace ferrule::support
