#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 validation and repair, shared by the codecs, the column stores and the source readers. Text is
// UTF-8 when every sequence is a shortest-form encoding of a scalar value: no overlong forms, no
// surrogates, nothing above U+10FFFF.
namespace tessel::text {

// Where a byte string stops being UTF-8: the length of the valid prefix and the length of the invalid
// sequence that follows it (0 when the input ends in the middle of a character).
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::size_t error_len = 0;
};

std::optional<Utf8Error> utf8_check(std::string_view bytes);

// "invalid utf-8 sequence of <n> bytes from index <i>" or "incomplete utf-8 byte sequence from index <i>".
std::string utf8_error_text(const Utf8Error& error);

bool is_valid_utf8(std::string_view bytes);
// Whether every byte is below 0x80 (ASCII text is UTF-8 however it is cut).
bool is_ascii(std::string_view bytes) noexcept;
inline bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The length of the well-formed sequence that starts at `text[pos]`, or 0 when none does.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) noexcept;

// Appends the UTF-8 encoding of a scalar value (the caller has excluded surrogates and values past U+10FFFF).
void append_utf8(std::string& out, std::uint32_t scalar);

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of `bytes` of at most `max_bytes` that does not end inside a multi-byte character.
std::string_view utf8_prefix_within(std::string_view bytes, std::size_t max_bytes);

// The number of characters (scalar values) of `text`; an invalid sequence counts one per maximal invalid
// subsequence, as `utf8_lossy` would replace it.
std::size_t utf8_char_count(std::string_view text) noexcept;

// The scalar values of `text` appended to `out`; an invalid sequence gives one U+FFFD, as in `utf8_lossy`.
void utf8_decode(std::string_view text, std::vector<char32_t>& out);

// Whether `offset` starts a character of valid UTF-8 `text` (0, the end, or not a continuation byte).
inline bool is_char_boundary(std::string_view text, std::uint64_t offset) {
  return offset == 0 || offset == text.size() ||
         (offset < text.size() && (static_cast<std::uint8_t>(text[offset]) & 0xC0) != 0x80);
}

}  // namespace tessel::text
