#pragma once

#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Turns one top-level node of a file into records: imports and exports into the file record, functions,
// classes, interfaces, enums, type aliases and const/let bindings into the result. Statements other than
// declarations (blocks, if statements, expression statements) are not looked into; namespaces and function
// bodies are searched by the declaration collector.
void walk_typescript_node(TSNode node, TsContext& context, ParseResult& result, ParsedFile& file);

// The file's top-level variables bound to an object it builds (an object literal, `Object.create(...)`, the
// object of `exports = module.exports = {}`), whose members later top-level assignments may define.
std::vector<std::string> top_level_object_names(TSNode root, const TsContext& context);

// The functions and classes the file declares at its top level, whose prototypes later top-level assignments
// may add methods to.
std::vector<std::string> top_level_type_names(TSNode root, const TsContext& context);

}  // namespace vantrel::ingest::typescript
