/*
 * Percent-encodes text byte by byte for a URL: a predicate from the caller decides which bytes
 * stay, and the component form handles dot segments before it applies the unreserved set.
 */
#include "server/github/url_component.hpp"

namespace ferrule::github {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text, bool (*keep)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // Without the unsigned byte, a negative char would shift to a negative table index; 0xE2 gives
    // indexes 14 and 2, so "%E2".
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string encode_component(std::string_view text) {
  // A segment of only dots would step up the path once the address is normalised.
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  return percent_encode(text, is_unreserved);
}

}  // namespace ferrule::github
