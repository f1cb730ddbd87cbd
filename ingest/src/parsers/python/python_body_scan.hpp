#pragma once

// One walk over a Python function body that gathers everything the function's record needs from it: the
// names its scope binds, call sites, names passed as arguments, branch metrics, and the definitions nested in
// it. Walking the body once instead of once per concern keeps the parse close to the cost of the syntax tree
// itself.

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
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

// The definitions one function body holds, for its caller to record, and the names the functions around
// them bind (PythonBodyScan::nested_closure_names).
struct NestedDefinitions {
  std::vector<NestedDefinition> definitions;
  std::vector<std::string> closure_names;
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
  // What the functions around the nested definitions bind (see PythonFunctionScope::closure_names): this
  // function's names, `self` and `cls`, and the names around it. Sorted; empty when nothing is nested.
  std::vector<std::string> nested_closure_names;
};

// What a function body is read against: the function's parameters, the class `self` stands for in a method,
// the names the functions around it bind (sorted; empty for a function outside any function), and the
// file's names.
struct PythonBodyFrame {
  std::span<const ParsedParameter> parameters;
  EnclosingClass enclosing;
  std::span<const std::string> closure_names;
  const PythonFileNames& file;
};

// Scans a function body. Nested function definitions (decorated or not) and decorated classes are passed over
// whole: they are functions, or hold functions, of their own. Lambdas, comprehensions and undecorated class
// bodies count as part of the function for its calls and references. Each call site is described against the
// function's whole scope (a name bound after the call is the function's all the same) and the file's names
// (see describe_call), once the walk has read that scope.
PythonBodyScan scan_python_body(TSNode body, std::string_view source, const PythonBodyFrame& frame);

}  // namespace vantrel::ingest::python
