#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::css {

// Records the rule sets (with their custom properties) and @import targets of a style sheet: those at the top
// level and, at any depth, those inside the blocks of @media and other generic at-rules. @supports, @keyframes
// and the like are not entered, and rule sets nested inside a rule set's block are not visited.
void walk_css_sheet(TSNode sheet, std::string_view source, ParseResult& result, ParsedFile& file);

// The text trimmed, then one pair of matching single or double quotes around it removed.
std::string_view strip_css_quotes(std::string_view text);

}  // namespace vantrel::ingest::css
