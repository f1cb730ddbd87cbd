#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/java/java_context.hpp"

namespace vantrel::ingest::java {

// A class declaration: its record, its `extends` and `implements` relations, then its members in order (nested
// classes qualified by this class's simple name, enums and interfaces by the package alone, fields and
// constants, methods and constructors), then its inherent relation when it has methods.
void java_class_info(JavaContext& context, TSNode node, std::optional<std::string_view> enclosing_class);

// An interface declaration: its record, its `extends` relations and the inherent relation of its methods.
void java_interface_info(JavaContext& context, TSNode node);

// An enum declaration: its record with the names of its constants; its members are not read.
void java_enum_info(JavaContext& context, TSNode node);

// The names of the types in `implements` and interface `extends` lists, type arguments dropped.
std::vector<std::string> java_super_interfaces(const JavaSymbols& k, TSNode node, std::string_view source);

}  // namespace vantrel::ingest::java
