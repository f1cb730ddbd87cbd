/*
 * Appends path segments to a string the caller owns. The segments "a", 0 and "b c" in turn give
 * .a[0]["b c"], with quoting used for keys that is_identifier turns down.
 */
#include "param/json_path.hpp"

#include <algorithm>
#include <cstdio>

namespace tessel::param {
namespace {

// ASCII only, and a leading digit is allowed, so a key like "2x" is still written with a dot.
bool is_identifier(std::string_view key) {
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

void append_json_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: bytes of multi-byte UTF-8 would be negative and
        // get escaped instead of copied through.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_path_segment(std::string& path, const PathSegment& segment) {
  if (const auto* index = std::get_if<std::uint64_t>(&segment)) {
    path += '[' + std::to_string(*index) + ']';
    return;
  }
  const std::string& key = std::get<std::string>(segment);
  if (is_identifier(key)) {
    path += '.';
    path += key;
  } else {
    path += '[';
    append_json_string_literal(path, key);
    path += ']';
  }
}

}  // namespace tessel::param
