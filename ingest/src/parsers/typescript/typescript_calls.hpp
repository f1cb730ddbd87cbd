#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Appends the call sites below `body` (the body itself included), depth-first in source order, each reduced to
// a target of at most two segments. Functions declared in the body, methods, and arrow functions other than
// those passed as arguments or written in JSX expressions are not entered, nor are the nodes of `skip`.
void collect_typescript_calls(TSNode body, const TsContext& context, std::vector<CallSite>& calls,
                              std::span<const NodeId> skip);

}  // namespace vantrel::ingest::typescript
