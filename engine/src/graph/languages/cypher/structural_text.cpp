/*
 * Writes values as diagnostic text and converts between UTF-8 and code points. The append
 * functions add to the caller's string and leave what it already holds, so a longer message can be
 * built piece by piece. decode_utf8 replaces malformed bytes instead of failing, and encode_utf8
 * turns code points back into bytes through append_utf8.
 */
#include "graph/languages/cypher/structural_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "datatypes/value_text.hpp"
#include "text/debug_quote.hpp"

namespace tessel::graph::languages::cypher {

void append_structural_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const double magnitude = std::fabs(value);
  char buf[64];
  // Zero needs its own test because it lies below the lower bound. The bounds also keep the fixed
  // form short enough for buf.
  if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    // A whole number prints without a point, so 3 becomes "3.0" and still reads as a float.
    if (text.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  // Shortest scientific form, then strip the "+" and the leading zeros of the exponent.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  out += text.substr(0, e);
  out += 'e';
  // The exponent arrives with a sign and at least two digits: "1.5e-07" splits into "1.5" and
  // "-07" and comes out as "1.5e-7". The minus is written before the zeros are stripped, and the
  // loop keeps the last digit.
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && exponent.front() == '-') {
    out += '-';
    exponent.remove_prefix(1);
  } else if (!exponent.empty() && exponent.front() == '+') {
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out += exponent;
}

void append_structural_text(std::string& out, std::string_view text) { text::append_debug_quoted(out, text); }

// The lead byte sets the length, the first payload bits and the smallest value allowed for that
// length; each continuation byte adds six bits. E2 82 AC goes 0x2, 0x82, 0x20AC.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    }
    // A stray continuation byte leaves len at 0. The bounds test must come before the loop, which
    // reads p[i + k] without checking it against n.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past the
    // Unicode range.
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips one byte, not len, so valid text right after a broken sequence survives: E2 82 41
      // gives U+FFFD, U+FFFD, 'A'.
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

// Expects a scalar value such as decode_utf8 produces and does no check of its own. The range
// picks one to four bytes: 0x20AC takes the third branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  // One byte per character is exact for ASCII and a lower bound otherwise; the string grows as
  // needed.
  out.reserve(chars.size());
  for (const char32_t c : chars) append_utf8(out, c);
  return out;
}

}  // namespace tessel::graph::languages::cypher
