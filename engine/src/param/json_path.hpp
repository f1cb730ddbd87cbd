#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tessel::param {

// One step of a JSON path: an object key or an array index.
using PathSegment = std::variant<std::string, std::uint64_t>;

// Appends a segment to a path text: ".key" for identifier keys (ASCII letters, digits, '_'; an empty key
// gives a lone '.'), ["key"] with JSON escapes for other keys, [n] for indexes.
void append_path_segment(std::string& path, const PathSegment& segment);

// The text as a JSON string literal: quotes, backslash escapes for '"', '\\' and control characters.
void append_json_string_literal(std::string& out, std::string_view text);

}  // namespace tessel::param
