#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>

#include "parsers/go/go_scope.hpp"
#include "parsers/go/go_value_types.hpp"

namespace vantrel::ingest::go {

// Declares in `scope` the names `node` binds when it is a binding statement or clause of a function body:
// `:=`, `var`, `const`, a range or select-receive clause with `:=`, a type switch alias, or a function literal's
// parameters and named results. Other nodes change nothing. `scope_end` is the end byte of the nearest node
// above `node` that scopes names (go_scopes_names), which the walk reaching `node` knows. `facts.scope` must be
// `scope`: a declaration's type may come from a name declared before it.
void go_declare_locals(TSNode node, std::uint32_t scope_end, const GoValueFacts& facts, GoScope& scope);

// Declares the names of a parameter list (parameters, a receiver or named results) with their named types,
// visible from byte `from` to byte `to`.
void go_declare_parameters(TSNode list, std::string_view source, std::uint32_t from, std::uint32_t to,
                           GoScope& scope);

}  // namespace vantrel::ingest::go
