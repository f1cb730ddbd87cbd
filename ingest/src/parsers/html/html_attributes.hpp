#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/html/html_symbols.hpp"

namespace vantrel::ingest::html {

// One attribute of a start tag.
struct HtmlAttribute {
  std::string name;   // ASCII letters lower-cased
  std::string value;  // as written, without quotes; empty for an attribute without a value
};

// The attributes of a start tag in document order; an attribute without a name is dropped.
std::vector<HtmlAttribute> html_attributes(const HtmlSymbols& k, TSNode start_tag, std::string_view source);

// The value of the first attribute whose name is exactly `name` (lower case), never trimmed.
std::optional<std::string_view> find_attribute(const std::vector<HtmlAttribute>& attributes, std::string_view name);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace vantrel::ingest::html
