#pragma once

// Call sites and function references of a Python function body. Targets are kept as written, reduced to a
// short form; matching them against the functions of the build is left to call resolution.

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/mod/parse_result.hpp"

namespace vantrel::ingest::python {

// Appends the call sites found in `node` and its descendants, depth-first with a call before the calls nested
// in it. Nested function definitions (decorated or not) are passed over whole; lambdas, comprehensions and
// class bodies count as part of the enclosing function.
void collect_python_calls(TSNode node, std::string_view source, std::vector<CallSite>& calls);

// Appends the identifiers of at least two bytes passed to calls as plain or keyword arguments, walking the
// same nodes as `collect_python_calls`.
void collect_python_function_refs(TSNode node, std::string_view source, std::vector<FunctionRef>& refs);

// Both collectors in one pass over the body; the lists come out as the two separate calls would give them.
void collect_python_calls_and_refs(TSNode node, std::string_view source, std::vector<CallSite>& calls,
                                   std::vector<FunctionRef>& refs);

}  // namespace vantrel::ingest::python
