#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::html {

// Walks a document's tree: one element record per heading, per form with an action and per other element with
// an id, each naming its nearest recorded ancestor as parent; stylesheet links and script sources into the
// file record's imports; every non-blank inline script handed to the JavaScript parser. Style elements are not
// entered.
void walk_html_document(TSNode document, std::string_view source, ParseResult& result, ParsedFile& file);

}  // namespace vantrel::ingest::html
