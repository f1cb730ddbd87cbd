#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest {

// The id of a node kind of `language`. A kind the grammar lacks means the pinned grammar no longer matches the
// parser that names it: a build fault ("internal error: <grammar> grammar has no node kind <name>"), not input.
TSSymbol required_symbol(const TSLanguage* language, const char* grammar, const char* name, bool named);

// The id of a field of `language`; a missing field is the same kind of build fault.
TSFieldId required_field(const TSLanguage* language, const char* grammar, const char* name);

}  // namespace vantrel::ingest
