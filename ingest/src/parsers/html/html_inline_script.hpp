#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::html {

// The name a record of an inline script takes in its document: the script's prefix ("web/index.html:script_1"),
// '.', and the name the JavaScript parser gave it without its leading "block." (the module of the script).
std::string script_block_name(std::string_view prefix, std::string_view name);

// Parses the JavaScript of one inline script and moves its functions, classes, constants and type relations
// into the document's result under the script's prefix. `number` is the script's 1-based number among the
// document's non-blank inline scripts; `start_row` the 0-based row of its element, by which function lines are
// moved into the document's numbering (the other records keep their lines within the script).
void take_inline_script(std::string_view script, std::string_view document_path, std::uint32_t number,
                        std::uint32_t start_row, ParseResult& result);

}  // namespace vantrel::ingest::html
