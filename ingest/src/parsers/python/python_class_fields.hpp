#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "parsers/python/python_walk_context.hpp"

namespace vantrel::ingest::python {

// Records the fields of a class: names assigned or annotated directly in its body (constants aside), then the
// attributes its first "__init__" assigns through self that the class does not already have.
void collect_class_fields(TSNode definition, PythonWalkContext& context, std::string_view qualified_name);

// Records the first assignment to each `self.<name>` below `node` whose name is not in `known`, and adds the
// name to `known`.
void collect_init_fields(TSNode node, PythonWalkContext& context, std::string_view qualified_name,
                         std::unordered_set<std::string>& known);

}  // namespace vantrel::ingest::python
