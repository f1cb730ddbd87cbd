/*
 * Classifies characters, maps case and walks UTF-8 text by character. Classification and non-ASCII
 * case mapping go to ICU, and both case functions share one helper that differs only in its letter
 * range and ICU mapping. Decoding relies on the validation in utf8.hpp, and offsets are found by
 * decoding from the start of the text.
 */
#include "text/unicode_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>


#include "text/utf8.hpp"

namespace tessel::text {
namespace {

// Hides the function of the same name from utf8.hpp only within this unnamed namespace; an
// unqualified call further down would be ambiguous.
bool is_ascii(std::string_view text) noexcept {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The root locale: case mapping must not follow the machine's default locale (a Turkish one maps I apart).
constexpr const char* kRootLocale = "";

using Utf8CaseMapping = void (*)(const char* locale, uint32_t options, icu::StringPiece src, icu::ByteSink& sink,
                                 icu::Edits* edits, UErrorCode& status);

// ASCII text, the usual case for code names, maps byte by byte (`from`..`from`+25 to `to`..) without the library.
void append_mapped(std::string& out, std::string_view text, char from, char to, Utf8CaseMapping mapping) {
  if (is_ascii(text)) {
    // Lowering 'C' gives 67 - 65 + 97 = 99, 'c'.
    for (const char c : text) out += (c >= from && c <= from + 25) ? static_cast<char>(c - from + to) : c;
    return;
  }
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  mapping(kRootLocale, 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  // A failed mapping still appends the text, in its own case and with invalid sequences replaced.
  if (U_FAILURE(status)) out += text::utf8_lossy(text);
}

}  // namespace

bool is_unicode_white_space(char32_t c) noexcept { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_alphanumeric(char32_t c) noexcept {
  const auto scalar = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) != 0) return true;
  // Superscript two is not alphabetic but counts through its category, other number.
  const auto category = u_charType(scalar);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

void append_lower_case(std::string& out, std::string_view text) {
  append_mapped(out, text, 'A', 'a', icu::CaseMap::utf8ToLower);
}

void append_upper_case(std::string& out, std::string_view text) {
  append_mapped(out, text, 'a', 'A', icu::CaseMap::utf8ToUpper);
}

Utf8Char utf8_char_at(std::string_view text, std::size_t pos) noexcept {
  const std::size_t length = text::utf8_sequence_length(text, pos);
  // A cut-off E2 82 thus reads as two characters, where utf8_char_count counts one.
  if (length == 0) return Utf8Char{U'\uFFFD', 1};
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  char32_t scalar = 0;
  switch (length) {
    case 1: scalar = byte(0); break;
    case 2: scalar = ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu); break;
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
    case 3: scalar = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu); break;
    default:
      scalar = ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
  }
  return Utf8Char{scalar, length};
}

std::size_t utf8_offset_of(std::string_view text, std::size_t chars) noexcept {
  std::size_t pos = 0;
  // No length passes the end of the text, so pos stops at its size at most.
  for (std::size_t i = 0; i < chars && pos < text.size(); ++i) pos += utf8_char_at(text, pos).length;
  return pos;
}

}  // namespace tessel::text
