#pragma once

// Records the functions defined inside function and method bodies, at any depth of blocks, with the names of
// their enclosing scopes.

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_body_scan.hpp"
#include "parsers/python/python_walk_context.hpp"

namespace vantrel::ingest::python {

// Records the definitions a function body's scan found. `scopes` are the names enclosing the body, the
// function's own name last; `depth` is the nesting depth of the definitions directly in that body.
// `closure_names`, here and below, are the names the functions around the definitions bind, sorted.
void record_nested_definitions(const NestedDefinitions& nested, PythonWalkContext& context, std::string_view module,
                               const std::vector<std::string>& scopes, std::uint32_t depth);

// Records the definitions found below `body`, a class body inside a function. Lambdas and comprehensions are
// not searched; classes add their name to the scope without a record of their own.
void walk_nested_definitions(TSNode body, PythonWalkContext& context, std::string_view module,
                             const std::vector<std::string>& scopes, std::uint32_t depth,
                             std::span<const std::string> closure_names);

// Records one nested function (with the decorators of `decorated` when it is not null) and what its body holds.
void nested_function_record(TSNode definition, TSNode decorated, PythonWalkContext& context, std::string_view module,
                            const std::vector<std::string>& scopes, std::uint32_t depth,
                            std::span<const std::string> closure_names);

// Searches the body of a class defined inside a function, its name added to the scope.
void nested_class_scope(TSNode definition, PythonWalkContext& context, std::string_view module,
                        const std::vector<std::string>& scopes, std::uint32_t depth,
                        std::span<const std::string> closure_names);

}  // namespace vantrel::ingest::python
