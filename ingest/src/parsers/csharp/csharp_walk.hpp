#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>

#include "parsers/csharp/csharp_walk_context.hpp"

namespace vantrel::ingest::csharp {

// Records one node of a C# file under `namespace_name`: namespaces (whose own name, never joined to an
// enclosing one, applies to their children), using directives (into the file's imports), top-level statement
// wrappers, types and enums, and the declarations in every branch of a preprocessor block. Every other kind,
// delegates included, yields nothing.
void walk_csharp_node(CSharpWalk& walk, TSNode node, std::string_view namespace_name);

// One class, struct, record or interface: its record, its base relations, its members and nested types in body
// order, then the inherent relation of its methods, constructors, operators and destructors. `scope` is the
// namespace, or the qualified name of the type whose body holds it; the type's qualified name is scope, ".",
// name, and for a generic type "`" and its number of type parameters.
void csharp_type_info(CSharpWalk& walk, TSNode node, std::string_view scope);

}  // namespace vantrel::ingest::csharp
