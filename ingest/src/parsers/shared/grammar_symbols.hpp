#pragma once

#include <tree_sitter/api.h>

#include <string_view>

namespace vantrel::ingest {

// Lookups for the kind tables that parsers resolve once per process. A missing kind or field, or a grammar of
// an ABI the runtime cannot read, means the pinned grammar no longer matches the parser: a fault of the build,
// never of the input, reported as an internal error naming `grammar` ("python", "go", ...).

// Throws unless the grammar's ABI version lies in 13 to 15 ("loading tree-sitter-<grammar> grammar").
void require_readable_grammar(const TSLanguage* language, std::string_view grammar);

// The public id of a named (or anonymous) kind.
TSSymbol require_symbol(const TSLanguage* language, std::string_view grammar, const char* name, bool named);

TSFieldId require_field(const TSLanguage* language, std::string_view grammar, const char* name);

}  // namespace vantrel::ingest
