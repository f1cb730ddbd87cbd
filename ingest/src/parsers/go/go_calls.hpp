#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/go/go_scope.hpp"
#include "parsers/go/go_type_qualifier.hpp"
#include "parsers/go/go_value_types.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {

// Appends the call sites found in `body` and below it, in depth-first order (a call before the calls in its
// arguments and operand). Function literals are entered: a closure's calls are its enclosing function's.
// Targets are reduced, never resolved: Open, fmt.Println, and for s.mu.Lock() the last operand segment, mu.Lock.
// The same walk measures the body: each if, for and non-default case of a switch or select is a branch and
// opens one level of nesting; branches inside function literals are not measured.
// Each site carries what the body shows of its name and receiver: the walk declares in
// `scope` the names the body binds as it passes them, so a call sees exactly the bindings before it.
// `facts.scope` must be `scope`, holding the function's parameters already. Receiver types are written as
// `types` qualifies them. The same walk appends to `function_refs` the functions the body uses as values
// (add_go_function_refs), each seeing the bindings before it.
ComplexityMetrics collect_go_calls(TSNode body, const GoValueFacts& facts, GoScope& scope,
                                   const GoTypeQualifier& types, std::vector<CallSite>& calls,
                                   std::vector<FunctionRef>& function_refs);

}  // namespace vantrel::ingest::go
