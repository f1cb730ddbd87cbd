#pragma once

#include <string>
#include <string_view>

namespace ferrule::github {

// The bytes `keep` refuses written as "%XX", the others as they are.
std::string percent_encode(std::string_view text, bool (*keep)(unsigned char));

// Everything but RFC 3986's unreserved characters percent-encoded, so that text from an agent or from an answer
// stays one path segment or one query value: it can neither add a segment, a parameter nor end the address; "."
// and ".." are encoded whole, so they are no dot segment.
std::string encode_component(std::string_view text);

}  // namespace ferrule::github
