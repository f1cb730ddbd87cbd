#pragma once

#include <string>
#include <string_view>

// The escaping every text taken from a graph goes through before it enters the description, whether it lands
// inside an attribute's quotes or between tags: a name holding quotes or angle brackets must stay one value.
namespace tessel::graph::description {

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;"; a line feed and a carriage return become
// character references, so that a name never splits a line of the description. Every other byte as it stands.
std::string xml_escape(std::string_view text);
void append_xml_escaped(std::string& out, std::string_view text);

}  // namespace tessel::graph::description
