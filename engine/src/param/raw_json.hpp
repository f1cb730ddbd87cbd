#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "param/param_decode_error.hpp"

namespace tessel::param {

// Arrays and objects opened at this depth make the scan fail.
inline constexpr std::size_t kRawJsonMaxDepth = 127;

struct RawJsonFinding {
  std::string path;  // "$" and the segments below the pattern, e.g. "$.ids[2]"
  ParamDecodeKind kind = ParamDecodeKind::IntegerOutOfRange;
};

// Scans verbatim JSON text, without building values, for the first number below the path prefix `pattern`
// that a Value cannot hold: an integer outside the signed 64-bit range or a number beyond the finite double
// range. A pattern entry "[]" matches any array index, any other entry the object key with that text. A
// repeated key drops the findings under its earlier value. Answers none for text that is not one
// well-formed JSON value (nesting deeper than 127 levels included) and for text without findings.
std::optional<RawJsonFinding> params_from_json_text(std::string_view text, std::span<const std::string> pattern);

}  // namespace tessel::param
