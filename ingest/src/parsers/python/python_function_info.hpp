#pragma once

// The function record of one Python "function_definition", and the decorator flags its callers add.

#include <tree_sitter/api.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/python/python_body_scan.hpp"
#include "parsers/python/python_call_scope.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// The record of a function definition as its syntax gives it. `module` is the prefix of its qualified name;
// with an owner (the class's simple name, for methods) the name is module.owner.name. Its call sites are
// described against the file's names and, for a method, the class `self` stands for. Decorators, their flags
// and scope properties are the caller's to add. `closure_names` are the names the functions around this one
// bind (sorted; empty outside any function). The definitions nested in the body go to `nested` when given,
// for the caller to record after this one.
ParsedFunction python_function_info(TSNode definition, std::string_view source, std::string_view module,
                                    std::string_view file_path, bool is_method, std::optional<std::string_view> owner,
                                    const PythonFileNames& file_names, EnclosingClass enclosing,
                                    std::span<const std::string> closure_names = {},
                                    NestedDefinitions* nested = nullptr);

// The parameters of a definition, "self" and "cls" left out.
std::vector<ParsedParameter> python_parameters(TSNode definition, std::string_view source);

// The boolean properties that decorators imply ("is_property", "is_overload", "is_classmethod", "is_static",
// "is_abstract"), one per matching decorator, in decorator order.
std::vector<std::string_view> decorator_flags(const std::vector<std::string>& decorators);

// Stores the decorator texts on the record and sets the flags they imply in its extra map; a function
// decorated as an overload is an overload signature (the implementation follows undecorated).
void attach_decorators(ParsedFunction& function, std::vector<std::string> decorators);

}  // namespace vantrel::ingest::python
