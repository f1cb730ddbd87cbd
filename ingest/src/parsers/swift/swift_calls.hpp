#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/swift/swift_symbols.hpp"

namespace vantrel::ingest::swift {

// Appends one call site for every call expression in `node` and below, in tree order (in a.b(x).c() the call
// of c comes first). Closures and nested functions are entered: their calls count for the function whose body
// is walked. The target is the callee's last dotted segment, without receiver; a callee with a blank or a
// parenthesis in that segment (a called closure) is passed over, and so is a bare call of one of the
// function's parameters (a closure it was handed). `own_type` is the qualified name of the type the function
// belongs to (empty for a free function, or one the grammar cut off from its type): `self.init(...)` and an
// implicit member `.f(...)` are calls on it.
void collect_swift_calls(const SwiftSymbols& k, TSNode node, std::string_view source, std::string_view own_type,
                         std::vector<CallSite>& calls);

}  // namespace vantrel::ingest::swift
