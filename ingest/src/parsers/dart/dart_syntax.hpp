#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "parsers/dart/dart_symbols.hpp"

namespace vantrel::ingest::dart {

// Whether any child of `node`, named or not, is of the kind named `kind` (keywords such as "static").
bool has_child_of_kind(TSNode node, std::string_view kind);

// The first named child of the given kind, or a null node.
TSNode first_named_child_of_kind(TSNode node, TSSymbol kind);

// A type's base name: `List<int>?` gives List, `prefix.Widget` stays whole, `<T>` gives the empty text.
std::string_view dart_base_type_name(std::string_view text);

// White-space runs collapsed to one blank, at most 100 characters.
std::string dart_preview_text(std::string_view text);

// The text of the first string literal at or below `node`, trimmed and with one pair of matching quotes
// removed; none without a string literal.
std::optional<std::string> dart_uri_text(const DartSymbols& k, TSNode node, std::string_view source);

// A URI of the file's own package as the module path it names (package.lib.dir.file); any other URI as written.
std::string dart_import_module(std::string_view uri, std::string_view package);

// The declared name of a type declaration: its `name` field, else (mixins) its first identifier child.
std::optional<std::string_view> dart_declaration_name(const DartSymbols& k, TSNode node, std::string_view source);

// Dart marks library privacy with a leading underscore on the last segment of a name.
std::string dart_visibility(std::string_view name);

// prefix.name, or the name alone for an empty prefix.
std::string dart_qualified_name(std::string_view prefix, std::string_view name);

}  // namespace vantrel::ingest::dart
