#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_context.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::cpp {

// The record kind of a class, struct or union specifier ("class", "struct", "union"); null for any other symbol.
const char* cpp_type_kind(const CppSymbols& k, TSSymbol symbol);

// A C++ class, struct or union specifier: its type record, its `extends` relations, its fields, methods, nested
// types and enums in member order, and an `inherent` relation holding copies of the methods. Nothing is
// recorded for a nameless type, nor for a forward declaration (`class Parser;`): a type is recorded where it is
// defined, so that a declaration ahead, in this file or another of the same module, never stands in for the
// definition.
void cpp_class_info(CppContext& context, TSNode node, std::string_view scope);

// A C struct or union specifier with a body: its type record (qualified with "/") and its fields, all public. A
// forward declaration records nothing, as for C++ classes.
void c_struct_info(CppContext& context, TSNode node, std::string_view scope);

// The field records of a struct body, owned by `owner`; the caller appends them. Owner and field name are joined
// by "::" when the owner is a C++ name, else by ".".
std::vector<ParsedField> c_struct_fields(const CppContext& context, TSNode node, std::string_view owner);

// The type record every specifier starts from; `node` supplies lines and doc comment.
ParsedClass cpp_type_record(const CppContext& context, TSNode node, std::string_view name, std::string_view scope,
                            const char* kind);

}  // namespace vantrel::ingest::cpp
