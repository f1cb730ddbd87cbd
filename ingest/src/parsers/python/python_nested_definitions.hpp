#pragma once

// The walk that finds functions defined inside function and method bodies, at any depth of blocks, and
// records them with the names of their enclosing scopes.

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_walk_context.hpp"

namespace vantrel::ingest::python {

// Records the definitions found below `body`. Lambdas and comprehensions are not searched; classes add their
// name to the scope without a record of their own.
void walk_nested_definitions(TSNode body, PythonWalkContext& context, std::string_view module,
                             const std::vector<std::string>& scopes, std::uint32_t depth);

// Records one nested function (with the decorators of `decorated` when it is not null) and walks its body.
void nested_function_record(TSNode definition, TSNode decorated, PythonWalkContext& context, std::string_view module,
                            const std::vector<std::string>& scopes, std::uint32_t depth);

// Walks the body of a class defined inside a function, its name added to the scope.
void nested_class_scope(TSNode definition, PythonWalkContext& context, std::string_view module,
                        const std::vector<std::string>& scopes, std::uint32_t depth);

// Walks the body of a module-level function for the definitions nested in it.
void function_body_scope(TSNode definition, PythonWalkContext& context, std::string_view module);

}  // namespace vantrel::ingest::python
