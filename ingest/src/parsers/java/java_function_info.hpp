#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "parsers/java/java_context.hpp"

namespace vantrel::ingest::java {

// The function record of a method or constructor declared in `body` (the class body holding it) of the type
// whose qualified name is `type_qualified_name`, whose previous named sibling in the body is `previous` (null
// when it is the first). Appends nothing; the caller appends the record and copies it into the type's inherent
// relation.
ParsedFunction java_function_info(JavaContext& context, TSNode body, TSNode node, TSNode previous,
                                  std::string_view type_qualified_name);

}  // namespace vantrel::ingest::java
