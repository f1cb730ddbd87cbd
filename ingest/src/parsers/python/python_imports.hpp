#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::python {

// Appends the dotted path of every name imported anywhere below `node`, in source order, aliases dropped and
// the leading dots of relative imports kept: "import a.b as c" gives a.b, "from .m import x" gives .m.x and a
// wildcard import gives the module alone. When `annotations` is given, the same walk appends the work markers
// of every comment, in document order (what `collect_annotations` gives, without a second pass over the tree).
void collect_python_imports(TSNode node, std::string_view source, std::vector<std::string>& imports,
                            std::vector<Annotation>* annotations = nullptr);

}  // namespace vantrel::ingest::python
