#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/csharp/csharp_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::csharp {

// Appends the call sites of `node` and below in tree order: invocations of a plain name (the name), of a member
// (the receiver's last segment, ".", the member; through this or base the member alone), and object creations
// of a plain or generic type (the type as written). Lambda bodies are entered; nested methods, constructors and
// local functions are not, since their calls belong to them.
void collect_csharp_calls(const CSharpSymbols& k, TSNode node, std::string_view source,
                          std::vector<CallSite>& calls);

}  // namespace vantrel::ingest::csharp
