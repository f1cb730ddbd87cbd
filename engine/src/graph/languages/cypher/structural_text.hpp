#pragma once

#include <string>
#include <string_view>

namespace tessel::graph::languages::cypher {

// The one-line diagnostic form shared by tokens, parsed records and values in error messages.

// A float in diagnostic form: plain decimal with at least one fractional digit for magnitudes in
// [1e-4, 1e16) and zero, otherwise the shortest exponent form ("1e16", "1.5e-7"); "NaN", "inf", "-inf".
void append_structural_float(std::string& out, double value);

// A text in double quotes with the diagnostic escapes.
void append_structural_text(std::string& out, std::string_view text);

// Decodes UTF-8 into Unicode scalar values; a byte that starts no valid sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view chars);

}  // namespace tessel::graph::languages::cypher
