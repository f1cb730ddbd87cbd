/*
 * Escapes text byte by byte; multi-byte UTF-8 characters pass through whole, as none of their
 * bytes equals a character handled here.
 */
#include "graph/description/xml_text.hpp"

namespace tessel::graph::description {

// Appends without clearing out. Text must be escaped once only: a second pass turns "&lt;" into
// "&amp;lt;".
void append_xml_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

std::string xml_escape(std::string_view text) {
  std::string out;
  append_xml_escaped(out, text);
  return out;
}

}  // namespace tessel::graph::description
