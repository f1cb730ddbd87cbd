#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>
#include <vector>

#include "parsers/go/go_file_context.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// The record of a "function_declaration" or "method_declaration" node: a method with a receiver type is
// qualified as module.Type.name, everything else as module.name. Never fails; a missing name reads "unknown".
ParsedFunction go_function_info(TSNode node, const GoFileContext& context, bool is_method,
                                std::optional<std::string_view> receiver_type);

// Appends the parameters of a "parameter_list": one per declared name, or one named "_" for a bare type; a
// receiver list gives the kind receiver, otherwise "..." gives variadic and the rest positional.
void go_parameters(TSNode list, std::string_view source, bool receiver, std::vector<ParsedParameter>& parameters);

}  // namespace vantrel::ingest::go
