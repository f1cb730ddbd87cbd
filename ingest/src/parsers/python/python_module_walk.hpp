#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_walk_context.hpp"

namespace vantrel::ingest::python {

// Visits the statements at the top level of a module: classes and functions go to their walks, module
// constants, "urlpatterns" and type aliases become constant records, and "__all__" lists fill `exports`.
// Statements inside module-level if, try, with and loop blocks are not visited.
void walk_module(TSNode root, PythonWalkContext& context, std::string_view module, std::vector<std::string>& exports);

}  // namespace vantrel::ingest::python
