#pragma once

// One walk over a Python function body that gathers everything the function's record needs from it: call
// sites, names passed as arguments, branch metrics, and the definitions nested in it. Walking the body once
// instead of once per concern keeps the parse close to the cost of the syntax tree itself.

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// A definition met in a function body, recorded after the function itself: a function (with its
// "decorated_definition" when it has one), or a decorated class whose body is searched for functions.
struct NestedDefinition {
  TSNode definition{};
  TSNode decorated{};                // null for an undecorated definition
  std::vector<std::string> scopes;  // names of the classes between the body and the definition, outermost first
};

struct PythonBodyScan {
  // Calls in the order met, a call before the calls nested in it, each as describe_call gives it.
  std::vector<CallSite> calls;
  // Identifiers of two bytes or more passed to calls as plain or keyword arguments, as met.
  std::vector<FunctionRef> function_refs;
  // Branch nodes and their deepest nesting, lambdas left out.
  std::uint32_t branch_count = 0;
  std::uint32_t max_nesting = 0;
  // Nested functions, and decorated classes, outside lambdas and comprehensions.
  std::vector<NestedDefinition> nested;
};

// Scans a function body. Nested function definitions (decorated or not) and decorated classes are passed over
// whole: they are functions, or hold functions, of their own. Lambdas, comprehensions and undecorated class
// bodies count as part of the function for its calls and references. Each call site is described against the
// function's scope and the file's names (see describe_call).
PythonBodyScan scan_python_body(TSNode body, std::string_view source, const PythonFunctionScope& scope,
                                const PythonFileNames& file);

}  // namespace vantrel::ingest::python
