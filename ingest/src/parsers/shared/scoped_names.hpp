#pragma once

// Qualified names of definitions nested in other definitions, and the scope properties their records carry.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/mod/parse_result.hpp"

namespace vantrel::ingest {

// prefix.scope1.scope2.name; an empty prefix still gets its ".", callers pass the module path.
std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name);

// A copy of the scope list with `name` appended.
std::vector<std::string> push_scope(std::span<const std::string> scopes, std::string_view name);
// The same for an optional list: an absent list stays absent.
std::optional<std::vector<std::string>> push_scope(const std::optional<std::vector<std::string>>& scopes,
                                                   std::string_view name);

// Sets "parent_scope" (the qualified name of the innermost enclosing scope) when `scopes` is not empty, and
// "nesting_depth" when `depth` is not 0, replacing earlier values.
void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth);

// Makes repeated qualified names of nested functions unique by appending "#" and the start line; the first
// record of a name, and records without a positive "nesting_depth", keep their names.
void disambiguate_nested_functions(std::vector<ParsedFunction>& functions);

}  // namespace vantrel::ingest
