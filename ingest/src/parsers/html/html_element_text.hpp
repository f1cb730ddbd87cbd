#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "parsers/html/html_symbols.hpp"

namespace vantrel::ingest::html {

// Appends the text and raw-text nodes below `element` to `buffer` in document order, without separators, and
// stops once the buffer holds more than 200 bytes: a heading's name never needs more, however long it is.
void collect_element_text(const HtmlSymbols& k, TSNode element, std::string_view source, std::string& buffer);

// The name of a heading from its collected text: white-space runs collapsed to one blank, trimmed, and cut to
// at most 100 bytes on a character boundary followed by "…" when it is longer.
std::string heading_name(std::string_view collected);

}  // namespace vantrel::ingest::html
