#pragma once

// The top-level declarations the parse entry records itself: method receivers, imports, constants and
// variables.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/go/go_file_context.hpp"

namespace vantrel::ingest::go {

// The name of the first child of kind "package_identifier" of the first package clause that has one; "main"
// when the file has none.
std::string_view go_package_name(TSNode root, std::string_view source);

// The receiver type of a "method_declaration": a plain type name or a pointer to one (Server for both s Server
// and s *Server); none for other forms such as a generic List[T].
std::optional<std::string_view> go_receiver_type(TSNode method, std::string_view source);

// Appends the double-quoted import paths of an "import_declaration", in order; names and raw-string paths are
// not recorded.
void go_imports(TSNode declaration, std::string_view source, std::vector<std::string>& imports);

// Records one constant per "const_spec" (kind "constant") or "var_spec" (kind "static") directly in the
// declaration, under its first name; a parenthesised group of variables is not entered.
void go_constants(TSNode declaration, GoFileContext& context);

}  // namespace vantrel::ingest::go
