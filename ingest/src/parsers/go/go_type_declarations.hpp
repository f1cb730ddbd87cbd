#pragma once

#include <tree_sitter/api.h>

#include "parsers/go/go_file_context.hpp"

namespace vantrel::ingest::go {

// Records each "type_spec" of a top-level "type_declaration" by the form of its declared type: a struct with
// its fields, an interface with its methods and their relation, any other defined type as a type record of
// kind "named_type". Alias declarations ("type A = B") and declared types of other forms make no record. Every
// record of a parenthesised group carries the group's lines and doc comment.
void go_type_declaration(TSNode declaration, GoFileContext& context);

}  // namespace vantrel::ingest::go
