#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// The record of one function-like node (function or generator declaration, method definition or signature,
// function expression, arrow function). Methods are named under `owner`; the call collector does not enter the
// nodes of `skip` (the definitions the caller records on their own).
ParsedFunction typescript_function_info(TSNode node, const TsContext& context, bool is_method,
                                        std::optional<std::string_view> owner, std::span<const NodeId> skip);

// The record of a function value bound to `name` inside the scopes `scopes`: named after the scope chain, with
// its enclosing scope and nesting depth among its extra properties.
ParsedFunction scoped_function_info(TSNode node, const TsContext& context, std::span<const std::string> scopes,
                                    std::uint32_t depth, std::string_view name, std::span<const NodeId> skip);

// The parameters of a function-like node, from its "formal_parameters" child.
std::vector<ParsedParameter> typescript_parameters(TSNode node, const TsContext& context);

}  // namespace vantrel::ingest::typescript
