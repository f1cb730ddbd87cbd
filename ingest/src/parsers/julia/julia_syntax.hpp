#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/julia/julia_symbols.hpp"

namespace vantrel::ingest::julia {

// The first named child of `node` of the given kind, or a null node.
TSNode julia_child_of_kind(TSNode node, TSSymbol kind);

// The `index`-th named child (0-based), the last one when `index` is npos; a null node when there is none.
TSNode julia_named_child(TSNode node, std::uint32_t index);
TSNode julia_last_named_child(TSNode node);

// The named children of `node` that start at or after the end of `marker`: a definition's body after its head,
// an assignment's right side after its operator.
std::vector<TSNode> julia_nodes_after(TSNode node, TSNode marker);

// The docstring of a definition: `previous` (its previous named sibling, or a null node) when that is a string
// literal ending on the line directly above, quotes removed and trimmed; none when empty.
std::optional<std::string> julia_docstring(const JuliaSymbols& k, TSNode definition, TSNode previous,
                                           std::string_view source);

// `text` without any leading or trailing '"' (one or three of them around a string literal).
std::string_view julia_unquoted(std::string_view text);

// The name a quoted symbol stands for: `:(==)` and `:foo` are `==` and `foo`, as in `Base.:(==)(a, b) = ...`;
// any other text is returned as it is.
std::string_view julia_symbol_name(std::string_view text);

// Whether the assignment defines a function in the short form `f(x) = ...`.
bool is_short_function_definition(const JuliaSymbols& k, TSNode assignment);

// The first 100 characters of a value's text.
std::string julia_value_preview(std::string_view text);

// module.name, or the name alone at the top of an unnamed module path.
std::string julia_qualified_name(std::string_view module, std::string_view name);

// Julia has no access modifiers: a leading underscore marks a name private.
std::string julia_visibility(std::string_view name);

}  // namespace vantrel::ingest::julia
