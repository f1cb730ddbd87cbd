#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/csharp/csharp_walk_context.hpp"

namespace vantrel::ingest::csharp {

// The record of a method or constructor. Its qualified name is namespace, ".", the enclosing type's bare name,
// ".", name: outer types of a nested type do not appear. The caller appends it, and a copy to the type's
// inherent relation.
ParsedFunction csharp_function_info(const CSharpWalk& walk, TSNode node, std::string_view namespace_name,
                                    std::string_view type_name);

// One constant (const, or static and readonly) or field per declared variable of a field declaration, owned
// by the type whose qualified name is `owner`.
void csharp_field_info(CSharpWalk& walk, TSNode node, std::string_view owner);

// A property as a field of the type whose qualified name is `owner`; nothing for a property without a name.
void csharp_property_info(CSharpWalk& walk, TSNode node, std::string_view owner);

// One enum, qualified by the namespace alone (an enclosing type never appears), with its members as variants.
void csharp_enum_info(CSharpWalk& walk, TSNode node, std::string_view namespace_name);

}  // namespace vantrel::ingest::csharp
