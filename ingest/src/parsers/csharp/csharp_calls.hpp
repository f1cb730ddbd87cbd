#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/csharp/csharp_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::csharp {

// Appends the call sites of `node` (the body of `member`) and below in tree order: invocations of a plain name
// (the name), of a member (the receiver's last segment, ".", the member; through this or base the member alone),
// and object creations of a plain or generic type (the type as written). A call on a name the member binds, or
// on a field or property of its type, carries the type that binding states; an argument written as such a name
// states that type too. Lambda bodies are entered; nested methods, constructors and local functions are not,
// since their calls belong to them.
void collect_csharp_calls(const CSharpSymbols& k, TSNode member, TSNode node, std::string_view source,
                          std::vector<CallSite>& calls);

}  // namespace vantrel::ingest::csharp
