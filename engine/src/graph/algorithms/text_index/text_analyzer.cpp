#include "graph/algorithms/text_index/text_analyzer.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "text/utf8.hpp"

namespace tessel::graph::algorithms::text_index {
namespace {

struct Decoded {
  char32_t scalar = 0;
  std::size_t length = 0;  // 0: an invalid sequence of one byte, which separates terms
};

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  if (byte(0) < 0x80) return {byte(0), 1};
  const std::size_t length = text::utf8_sequence_length(text, pos);
  if (length == 0) return {};
  char32_t scalar = 0;
  if (length == 2) scalar = byte(0) & 0x1F;
  else if (length == 3) scalar = byte(0) & 0x0F;
  else scalar = byte(0) & 0x07;
  for (std::size_t i = 1; i < length; ++i) scalar = (scalar << 6) | (byte(i) & 0x3F);
  return {scalar, length};
}

bool is_ascii_alphanumeric(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The full lower-case mapping of one character on its own (so without the context rules that would give a
// final sigma), appended as UTF-8; returns whether it differs from the character.
bool append_lowered(std::string& out, char32_t c) {
  if (c < 0x80) {
    const bool upper = c >= 'A' && c <= 'Z';
    out.push_back(static_cast<char>(upper ? c + ('a' - 'A') : c));
    return upper;
  }
  if (c < 0xC0) {
    text::append_utf8(out, c);
    return false;
  }
  std::array<UChar, 2> source{};
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source.data(), source_length, static_cast<UChar32>(c));
  std::array<UChar, 8> lowered{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                      source_length, "", &status);
  if (U_FAILURE(status) || length > static_cast<int32_t>(lowered.size())) {
    text::append_utf8(out, c);
    return false;
  }
  bool changed = length != source_length;
  for (int32_t i = 0; i < length && !changed; ++i) changed = lowered[static_cast<std::size_t>(i)] != source[static_cast<std::size_t>(i)];
  for (int32_t i = 0; i < length;) {
    UChar32 scalar = 0;
    U16_NEXT_UNSAFE(lowered.data(), i, scalar);
    text::append_utf8(out, static_cast<std::uint32_t>(scalar));
  }
  return changed;
}

bool changes_under_lowering(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  if (c < 0xC0) return false;
  std::string scratch;
  return append_lowered(scratch, c);
}

}  // namespace

bool is_term_character(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_alphanumeric(c);
  if (c < 0xAA) return false;
  const auto scalar = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) != 0) return true;
  if (c < 0xB2) return false;
  const auto category = u_charType(scalar);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::optional<Term> TextAnalyzer::next() {
  // Skip separators.
  while (cursor_ < text_.size()) {
    const Decoded d = decode_at(text_, cursor_);
    if (d.length != 0 && is_term_character(d.scalar)) break;
    cursor_ += d.length == 0 ? 1 : d.length;
  }
  if (cursor_ >= text_.size()) return std::nullopt;
  const std::size_t start = cursor_;
  bool changes = false;
  while (cursor_ < text_.size()) {
    const Decoded d = decode_at(text_, cursor_);
    if (d.length == 0 || !is_term_character(d.scalar)) break;
    if (!changes) changes = changes_under_lowering(d.scalar);
    cursor_ += d.length;
  }
  const std::string_view run = text_.substr(start, cursor_ - start);
  if (!changes) return Term(run);
  std::string lowered;
  lowered.reserve(run.size());
  for (std::size_t pos = 0; pos < run.size();) {
    const Decoded d = decode_at(run, pos);
    append_lowered(lowered, d.scalar);
    pos += d.length;
  }
  return Term(std::move(lowered));
}

}  // namespace tessel::graph::algorithms::text_index
