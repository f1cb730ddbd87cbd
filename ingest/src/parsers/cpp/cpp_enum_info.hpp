#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/cpp/cpp_context.hpp"

namespace vantrel::ingest::cpp {

// An enum specifier with a name: one enum record with its enumerator names (upper-snake enumerators, read as
// macros by the name rule, are not listed).
void cpp_enum_info(CppContext& context, TSNode node, std::string_view scope);

// The enumerator names of an enum specifier, in order.
std::vector<std::string> cpp_enum_variants(const CppSymbols& k, TSNode node, std::string_view source);

// A `typedef`: the struct, union or enum it introduces (named by its tag, else by the typedef name), or else a
// constant of kind "type_alias" named by the typedef name. A typedef without a name of its own records nothing.
void cpp_typedef_info(CppContext& context, TSNode node, std::string_view scope);

}  // namespace vantrel::ingest::cpp
