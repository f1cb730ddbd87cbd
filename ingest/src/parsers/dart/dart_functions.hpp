#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/dart/dart_context.hpp"
#include "parsers/dart/dart_declared_types.hpp"

namespace vantrel::ingest::dart {

// Appends the record of one function, getter, setter, operator or constructor signature with its optional
// body (a null node without one); `owner` is the owning type's qualified name, empty at the top level. Nodes
// that are no signature are passed over.
void dart_signature_function(DartContext& context, TSNode signature, TSNode body, std::string_view owner,
                             bool is_static);

// The calls below `node` in pre-order: constructions by their type's base name, calls by the called name.
// In a top-level function (`in_free_function`), a bare call of a lowercase name has no `this` to go through:
// it names a top-level function (or a local one), never a method. A call on a value or a type (`x.m()`,
// `a.b.m()`, `this.m()`) reaches methods only, unless its receiver is one of `import_prefixes`. A call on a
// name `declared` gives a type records that type as its receiver's.
void collect_dart_calls(const DartSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                        bool in_free_function = false, std::span<const ImportPrefix> import_prefixes = {},
                        const DeclaredTypes* declared = nullptr);

}  // namespace vantrel::ingest::dart
