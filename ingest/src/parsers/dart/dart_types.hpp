#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/dart/dart_context.hpp"

namespace vantrel::ingest::dart {

// Appends a class-like type (kind "class", "mixin", "extension" or "extension_type"), its supertype
// relations, its members and the relation grouping its member functions.
void dart_class_info(DartContext& context, TSNode node, std::string_view kind);

// The same for an enum, its constants as variants.
void dart_enum_info(DartContext& context, TSNode node);

// Labels the file's Flutter widget classes by the framework base they extend, and their build methods.
void mark_flutter_widgets(ParseResult& result);

}  // namespace vantrel::ingest::dart
