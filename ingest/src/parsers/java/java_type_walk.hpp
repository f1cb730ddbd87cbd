#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/java/java_context.hpp"

namespace vantrel::ingest::java {

// `scope` is the qualified name of the type declaring the one at `node`, or the package at the top of the file;
// every type's qualified name is its scope, ".", its name, so two types of one package never share a name.

// A class or record declaration: its record (kind "class" or "record"), its `extends` and `implements`
// relations, then its members in order (nested types, fields and constants, methods and constructors), then its
// inherent relation when it has methods.
void java_class_info(JavaContext& context, TSNode node, std::string_view scope);

// An interface declaration: its record, its `extends` relations, its nested types and the inherent relation of
// its methods.
void java_interface_info(JavaContext& context, TSNode node, std::string_view scope);

// An enum declaration: its record with the names of its constants, then the members after the constants as a
// class's, and its inherent relation when it has methods.
void java_enum_info(JavaContext& context, TSNode node, std::string_view scope);

// The names of the types in `implements` and interface `extends` lists, type arguments dropped.
std::vector<std::string> java_super_interfaces(const JavaSymbols& k, TSNode node, std::string_view source);

}  // namespace vantrel::ingest::java
