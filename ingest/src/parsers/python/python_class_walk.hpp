#pragma once

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_walk_context.hpp"

namespace vantrel::ingest::python {

// Records one class definition: a class, protocol or enum record, the class's extends and inherent relations,
// its methods with the functions nested in them, its nested classes and its fields. `module` is the prefix of
// its qualified name: the module path, or the enclosing class's qualified name. `decorators` are present when
// the class came from a decorated definition.
void walk_python_node(TSNode definition, PythonWalkContext& context, std::string_view module,
                      std::optional<std::vector<std::string>> decorators);

// The base names of a class as written in its argument list: names and dotted names, and the generic name of
// a subscripted base; keyword arguments and splats give none.
std::vector<std::string> python_class_bases(TSNode definition, std::string_view source);

}  // namespace vantrel::ingest::python
