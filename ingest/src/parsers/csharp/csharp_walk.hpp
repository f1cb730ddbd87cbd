#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string_view>

#include "parsers/csharp/csharp_walk_context.hpp"

namespace vantrel::ingest::csharp {

// Records one node of a C# file under `namespace_name`: namespaces (whose own name, never joined to an
// enclosing one, applies to their children), using directives (into the file's imports), top-level statement
// wrappers, types and enums. Every other kind, preprocessor blocks and delegates included, yields nothing.
void walk_csharp_node(CSharpWalk& walk, TSNode node, std::string_view namespace_name);

// One class, struct, record or interface: its record, its base relations, its members and nested types in body
// order, then the inherent relation of its methods and constructors. `enclosing_type` is the bare name of the
// type whose body holds it.
void csharp_type_info(CSharpWalk& walk, TSNode node, std::string_view namespace_name,
                      std::optional<std::string_view> enclosing_type);

}  // namespace vantrel::ingest::csharp
