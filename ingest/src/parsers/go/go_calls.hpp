#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::go {

// Appends the call sites found in `body` and below it, in depth-first order (a call before the calls in its
// arguments and operand). Function literals are entered: a closure's calls are its enclosing function's.
// Targets are reduced, never resolved: Open, fmt.Println, and for s.mu.Lock() the last operand segment, mu.Lock.
// The same walk measures the body: each if, for and non-default case of a switch or select is a branch and
// opens one level of nesting; branches inside function literals are not measured.
ComplexityMetrics collect_go_calls(TSNode body, std::string_view source, std::vector<CallSite>& calls);

}  // namespace vantrel::ingest::go
