#pragma once

#include <tree_sitter/api.h>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Appends the records of one "class_declaration": the class, its extends and implements relations, its named
// fields, each method followed by the functions nested in it, and the inherent relation carrying the methods.
void typescript_class_info(TSNode node, TsContext& context, ParseResult& result);

// Appends the records of one "interface_declaration": the interface, its extends relations, its method
// signatures and the inherent relation carrying them.
void typescript_interface_info(TSNode node, TsContext& context, ParseResult& result);

}  // namespace vantrel::ingest::typescript
