#pragma once

// Small readers of Python syntax nodes shared by the module walk, the class walk and the function builder.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::python {

// "private" for a name that starts with "_" unless it is a dunder name ("__x__", and "__" itself); "public"
// otherwise, the empty name included.
std::string_view python_visibility(std::string_view name);

// Whether a name reads as a module or class constant: a capital letter followed by one or more capital
// letters, digits or underscores.
bool is_constant_name(std::string_view name);

// The text of the definition's first "identifier" child; "unknown" when it has none.
std::string_view definition_name(TSNode definition, std::string_view source);

// The definition's first "block" child, or a null node.
TSNode definition_body(TSNode definition);

// The class or function definition inside a "decorated_definition", or a null node.
TSNode decorated_target(TSNode decorated);

// The decorators of a "decorated_definition" as written, trimmed and without the leading "@".
std::vector<std::string> decorator_texts(TSNode decorated, std::string_view source);

// The docstring of a class or function definition: its body's first statement (comments aside) when that is
// a plain string, with the quotes removed.
std::optional<std::string> python_docstring(TSNode definition, std::string_view source);

// The value side of an assignment-like node: the first named child after its first "=" token, or a null node.
TSNode value_after_equals(TSNode node);

}  // namespace vantrel::ingest::python
