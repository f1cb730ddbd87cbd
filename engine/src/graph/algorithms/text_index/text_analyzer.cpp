/*
 * Splits UTF-8 text into lower-cased terms. Each call of next() skips separators, measures one run
 * of term characters and notes whether lower-casing would alter any of them; only then does a
 * second pass build a copy. The cursor is the only state that changes between calls, and it rests
 * just after the last term. The test for a change and the lowering itself must agree, or a term
 * would be returned unlowered.
 */
#include "graph/algorithms/text_index/text_analyzer.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::algorithms::text_index {
namespace {

bool is_ascii_alphanumeric(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The full lower-case mapping of one character on its own (so without the context rules that would give a
// final sigma), appended as UTF-8; returns whether it differs from the character.
bool append_lowered(std::string& out, char32_t c) {
  if (c < 0x80) {
    const bool upper = c >= 'A' && c <= 'Z';
    out.push_back(static_cast<char>(upper ? c + ('a' - 'A') : c));
    return upper;
  }
  // U+0080 to U+00BF hold no upper-case letters, so the library call can be skipped.
  if (c < 0xC0) {
    text::append_utf8(out, c);
    return false;
  }
  // Two units are enough for any scalar, as those above U+FFFF take a surrogate pair.
  std::array<UChar, 2> source{};
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source.data(), source_length, static_cast<UChar32>(c));
  std::array<UChar, 8> lowered{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                      source_length, "", &status);
  // If the mapping fails, the character is kept and reported as unchanged.
  if (U_FAILURE(status) || length > static_cast<int32_t>(lowered.size())) {
    text::append_utf8(out, c);
    return false;
  }
  // A different length already proves a change: U+0130 is one unit and lowers to two, i and
  // U+0307. Equal lengths are compared unit by unit.
  bool changed = length != source_length;
  for (int32_t i = 0; i < length && !changed; ++i) changed = lowered[static_cast<std::size_t>(i)] != source[static_cast<std::size_t>(i)];
  // Units are joined into scalars first, because half a surrogate pair cannot be written as UTF-8.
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
  // U+00AA is the first alphanumeric character above ASCII, so lower ones need no property lookup.
  if (c < 0xAA) return false;
  return text::is_alphanumeric(c);
}

std::optional<Term> TextAnalyzer::next() {
  // Skip separators.
  while (cursor_ < text_.size()) {
    // An invalid sequence reads as one U+FFFD, which separates terms.
    const text::Utf8Char d = text::utf8_char_at(text_, cursor_);
    // Stops without advancing, so the term starts at this character.
    if (is_term_character(d.scalar)) break;
    cursor_ += d.length;
  }
  // The cursor stays at the end, so further calls also return nothing.
  if (cursor_ >= text_.size()) return std::nullopt;
  const std::size_t start = cursor_;
  bool changes = false;
  while (cursor_ < text_.size()) {
    const text::Utf8Char d = text::utf8_char_at(text_, cursor_);
    if (!is_term_character(d.scalar)) break;
    // One changing character settles the question for the whole run, so later ones are not tested.
    if (!changes) changes = changes_under_lowering(d.scalar);
    cursor_ += d.length;
  }
  const std::string_view run = text_.substr(start, cursor_ - start);
  // "abc" comes back as a view into the text, "Abc" as an owned "abc".
  if (!changes) return Term(run);
  std::string lowered;
  // Only a first estimate: U+0130 grows from two bytes to three when lowered.
  lowered.reserve(run.size());
  for (std::size_t pos = 0; pos < run.size();) {
    const text::Utf8Char d = text::utf8_char_at(run, pos);
    append_lowered(lowered, d.scalar);
    pos += d.length;
  }
  return Term(std::move(lowered));
}

}  // namespace tessel::graph::algorithms::text_index
