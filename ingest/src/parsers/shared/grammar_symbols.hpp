#pragma once

#include <tree_sitter/api.h>

#include <string_view>

namespace vantrel::ingest {

// Lookups for the kind tables that parsers resolve once per process. A missing kind or field, or a grammar of
// an ABI the runtime cannot read, means the pinned grammar no longer matches the parser: a fault of the build,
// never of the input, reported as an internal error naming `grammar` ("python", "go", ...).

// The id a symbol table holds for a kind that its grammar, by design, does not have (interfaces in
// JavaScript): tree-sitter's end symbol, which no node of a tree carries, so comparisons with it never match.
// Tables set it only where they state that the grammar lacks the kind; every other kind goes through
// require_symbol.
inline constexpr TSSymbol kAbsentKind = 0;

// Throws unless the grammar's ABI version lies in 13 to 15 ("loading tree-sitter-<grammar> grammar").
void require_readable_grammar(const TSLanguage* language, std::string_view grammar);

// The one lookup of a kind's public id, named (or anonymous); throws for a kind the grammar does not have
// ("<grammar> grammar has no node kind <name>"), never returns 0.
TSSymbol require_symbol(const TSLanguage* language, std::string_view grammar, const char* name, bool named);

// The field's id; throws for a field the grammar does not have ("<grammar> grammar has no field <name>").
TSFieldId require_field(const TSLanguage* language, std::string_view grammar, const char* name);

}  // namespace vantrel::ingest
