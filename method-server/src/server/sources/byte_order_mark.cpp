/*
 * Turns raw file bytes into UTF-8 text according to the mark they open with. UTF-8 and unmarked
 * input comes back as a view into the caller's bytes, without a copy, while UTF-16 is decoded into
 * `storage` and the view points there. Both must therefore outlive the view, and reusing `storage`
 * invalidates a view of text decoded earlier.
 */
#include "server/sources/byte_order_mark.hpp"

#include <cstdint>

namespace ferrule::sources {
namespace {

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto hi = static_cast<unsigned char>(bytes[big_endian ? at : at + 1]);
    const auto lo = static_cast<unsigned char>(bytes[big_endian ? at + 1 : at]);
    return (std::uint32_t{hi} << 8) | lo;
  };
  constexpr std::uint32_t kReplacement = 0xFFFD;
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    const std::uint32_t first = unit(at);
    // A high surrogate is paired only when a whole second unit follows, so `unit(at + 2)` stays
    // within the bytes.
    if (first >= 0xD800 && first < 0xDC00 && at + 3 < bytes.size()) {
      const std::uint32_t second = unit(at + 2);
      if (second >= 0xDC00 && second < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        // The loop's own step skips the other unit of the pair.
        at += 2;
        continue;
      }
    }
    // Only this unit is consumed, so whatever follows a lone surrogate is still decoded by itself.
    append_utf8(out, first >= 0xD800 && first < 0xE000 ? kReplacement : first);
  }
  if (at < bytes.size()) append_utf8(out, kReplacement);  // an odd trailing byte
  return out;
}

}  // namespace

std::string_view text_after_byte_order_mark(std::string_view bytes, std::string& storage) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (bytes.starts_with("\xFF\xFE")) {
    storage = decode_utf16(bytes.substr(2), false);
    return storage;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    storage = decode_utf16(bytes.substr(2), true);
    return storage;
  }
  return bytes;
}

}  // namespace ferrule::sources
