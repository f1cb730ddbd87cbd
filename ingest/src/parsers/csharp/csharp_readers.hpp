#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/csharp/csharp_symbols.hpp"

namespace vantrel::ingest::csharp {

// The facts every C# declaration builder reads from a declaration node.

// The `name` field when it is an identifier, else the first identifier child; none without either.
std::optional<std::string_view> csharp_name(const CSharpSymbols& k, TSNode node, std::string_view source);

// Whether one of the node's `modifier` children is exactly `word`.
bool csharp_has_modifier(const CSharpSymbols& k, TSNode node, std::string_view source, std::string_view word);

// The access written on the declaration ("protected internal" and "private protected" in either word order),
// else `default_visibility`.
std::string_view csharp_visibility(const CSharpSymbols& k, TSNode node, std::string_view source,
                                   std::string_view default_visibility);

// The names of the attributes in the lists written before the declaration, whether the tree holds them as the
// declaration's children or as its preceding siblings (comments between them passed over): nearest list
// first, each name going to the front, so [A, B] [C] gives B, A, C. Dotted names are not recorded.
std::vector<std::string> csharp_attributes(const CSharpSymbols& k, TSNode node, std::string_view source);

// The `///` comment lines directly before the declaration (attribute lists between them passed over), without
// their markers, joined by line feeds; none when there are none. Any other comment ends the search.
std::optional<std::string> csharp_doc_comment(const CSharpSymbols& k, TSNode node, std::string_view source);

// The number of type arguments a type's text writes in its outermost `<...>` (`Dictionary<string, List<int>>`
// writes two): the arity of the generic type it names (``Dictionary`2``); 0 for a type that is not generic.
std::size_t written_type_arguments(std::string_view text);

// The simple name a constructed or inherited type's text names the type by: its last dotted part, with the
// arity of a generic type as .NET writes it (`N.Map<K, V>` is ``Map`2``).
std::string generic_simple_name(std::string_view text);

// The simple name of the type a declaration writes (`N.Map<K, V>?` is ``Map`2``); empty for an array, a tuple or
// a pointer, which name no type of the tree.
std::string declared_type_name(std::string_view written);

}  // namespace vantrel::ingest::csharp
