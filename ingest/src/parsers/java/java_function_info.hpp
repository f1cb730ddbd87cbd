#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/java/java_context.hpp"

namespace vantrel::ingest::java {

// The types a method's body makes (local types, anonymous classes), found by the walk that reads its calls:
// `body` is the body walked, null when the method has none or its body holds a syntax error (a walk of calls
// passes over method declarations, which error recovery may leave inside a body, where types may be made too);
// `nodes` as collect_java_calls lists them.
struct MadeTypes {
  TSNode body{};
  std::vector<TSNode> nodes;
};

// The function record of a method or constructor declared in `body` (the class body holding it) of the type
// whose qualified name is `type_qualified_name`, whose previous named sibling in the body is `previous` (null
// when it is the first), and the types its body makes. Appends nothing; the caller appends the record and
// copies it into the type's inherent relation.
ParsedFunction java_function_info(JavaContext& context, TSNode body, TSNode node, TSNode previous,
                                  std::string_view type_qualified_name, MadeTypes& made);

}  // namespace vantrel::ingest::java
