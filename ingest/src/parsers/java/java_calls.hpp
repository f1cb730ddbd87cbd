#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/java/java_local_types.hpp"
#include "parsers/java/java_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::java {

// Appends the call sites of `node`'s subtree in tree order: method invocations (under the bare name when
// written without a receiver or through `this`/`super`, else as the receiver's last segment, ".", the name)
// and object creations (under the type as written). Methods of local and anonymous classes are not entered;
// lambda bodies are. `locals` holds the names bound before the subtree (the parameters) and takes those bound
// in it; a call on a local whose type is stated gets that type as its receiver type. `count`, when given, is kept
// along the same walk (it was made for `node`), so that one walk of a body gives its calls and its complexity.
// `made_types`, when given, takes the types the subtree makes outside any type it makes, in the order they are
// numbered and named: a local type's declaration where it begins, an anonymous class's body once the arguments
// of its construction (which may make anonymous classes of their own) have been walked.
void collect_java_calls(const JavaSymbols& k, TSNode node, std::string_view source, JavaLocalTypes& locals,
                        std::vector<CallSite>& calls, ComplexityCount* count = nullptr,
                        std::vector<TSNode>* made_types = nullptr);

}  // namespace vantrel::ingest::java
