#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/csharp/csharp_walk_context.hpp"

namespace vantrel::ingest::csharp {

// The record of a method, constructor, operator ("operator +", "operator int" for a conversion) or destructor
// ("~Writer"), named as C# writes them. Its qualified name is the declaring type's qualified name, ".", name.
// The caller appends it, and a copy to the type's inherent relation.
ParsedFunction csharp_function_info(const CSharpWalk& walk, TSNode node, std::string_view type_qualified_name);

// One constant (const, or static and readonly) or field per declared variable of a field declaration, owned
// by the type whose qualified name is `owner`.
void csharp_field_info(CSharpWalk& walk, TSNode node, std::string_view owner);

// A property as a field of the type whose qualified name is `owner`; nothing for a property without a name.
void csharp_property_info(CSharpWalk& walk, TSNode node, std::string_view owner);

// One enum named inside `scope` (the namespace, or the qualified name of the type declaring it), with its
// members as variants.
void csharp_enum_info(CSharpWalk& walk, TSNode node, std::string_view scope);

}  // namespace vantrel::ingest::csharp
