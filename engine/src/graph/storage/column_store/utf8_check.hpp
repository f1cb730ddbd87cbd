#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::graph::storage::column_store {

// Where a byte string stops being UTF-8: the length of the valid prefix and the length of the invalid
// sequence that follows it (0 when the input ends in the middle of a character).
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::size_t error_len = 0;
};

std::optional<Utf8Error> utf8_check(std::string_view bytes);

// "invalid utf-8 sequence of <n> bytes from index <i>" or "incomplete utf-8 byte sequence from index <i>".
std::string utf8_error_text(const Utf8Error& error);

// The text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether `offset` starts a character of valid UTF-8 `text` (0, the end, or not a continuation byte).
inline bool is_char_boundary(std::string_view text, std::uint64_t offset) {
  return offset == 0 || offset == text.size() ||
         (offset < text.size() && (static_cast<std::uint8_t>(text[offset]) & 0xC0) != 0x80);
}

}  // namespace tessel::graph::storage::column_store
