/*
 * Walks UTF-8 text one code point at a time and changes its case, on top of ICU and the shared
 * text helpers. code_point_at is the decoding step that lower_unicode repeats, and append_utf8 is
 * the encoding step both case functions end in for characters beyond ASCII.
 */
#include "vault/unicode_chars.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "text/unicode_text.hpp"

namespace vantrel::ingest::vault {

// `at` must be below text.size(), since U8_NEXT reads that byte without a test. "é" (C3 A9) gives
// U+00E9 with length 2; a lone FF makes `c` negative and gives U+FFFD with length 1.
CodePoint code_point_at(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t index = static_cast<int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, index, static_cast<int32_t>(text.size()), c);
  const std::size_t length = static_cast<std::size_t>(index) - at;
  return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), length == 0 ? 1 : length};
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_alphanumeric(char32_t c) { return tessel::text::is_alphanumeric(c); }

bool is_white_space(char32_t c) { return tessel::text::is_unicode_white_space(c); }

namespace {
// Appends nothing for a value UTF-8 cannot encode, such as a surrogate.
void append_utf8(std::string& out, UChar32 c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}
}  // namespace

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return;
  }
  // The full mapping: a character may upper-case to several ("ß" to "SS").
  UChar source[2] = {0, 0};
  int32_t length = 0;
  UBool error = false;
  U16_APPEND(source, length, 2, static_cast<UChar32>(c), error);
  UChar upper[8] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written = u_strToUpper(upper, 8, source, length, "", &status);
  // A failed conversion, including a result longer than the eight units of `upper`, falls back to
  // the one-to-one mapping.
  if (error || U_FAILURE(status)) {
    append_utf8(out, u_toupper(static_cast<UChar32>(c)));
    return;
  }
  for (int32_t i = 0; i < written;) {
    UChar32 point = 0;
    U16_NEXT(upper, i, written, point);
    append_utf8(out, point);
  }
}

// Maps each character to exactly one, but the byte length may change: "İ" takes two bytes and
// becomes "i", and a broken byte becomes the three bytes of U+FFFD. Offsets into the result do not
// fit the input.
std::string lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint point = code_point_at(text, i);
    if (point.value < 0x80) {
      const char c = static_cast<char>(point.value);
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    } else {
      append_utf8(out, u_tolower(static_cast<UChar32>(point.value)));
    }
    i += point.length;
  }
  return out;
}

}  // namespace vantrel::ingest::vault
