#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// The types `this` and `super` stand for in a definition's own body; empty where they are unknown (outside a
// class method, or a class without a parent).
struct ReceiverTypes {
  std::string_view this_type;
  std::string_view super_type;
};

// Appends the call sites below `body` (the body itself included) of `definition`, depth-first in source order,
// each reduced to a target of at most two segments. Functions declared in the body, methods, and arrow
// functions other than those passed as arguments or written in JSX expressions are not entered, nor are the
// nodes of `skip`. Each site carries what the definition's own source says about the name it goes through:
// a head name the definition binds itself is a local value, and the receiver's type where the source states it.
// The same walk appends to `refs` the names the body uses as values (passed, stored, returned, read as an
// object), other than those it binds itself to a plain value: they may name a function, which is then used.
// `count`, when not null, is kept along the same walk (see ComplexityCount).
void collect_typescript_calls(TSNode definition, TSNode body, const TsContext& context, ReceiverTypes receivers,
                              std::vector<CallSite>& calls, std::vector<FunctionRef>& refs,
                              std::span<const NodeId> skip, ComplexityCount* count = nullptr);

}  // namespace vantrel::ingest::typescript
