#pragma once

// Small readers of Python syntax nodes shared by the module walk, the class walk and the function builder.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {

// "private" for a name that starts with "_" unless it is a dunder name ("__x__", and "__" itself); "public"
// otherwise, the empty name included.
std::string_view python_visibility(std::string_view name);

// Whether a name reads as a module or class constant: a capital letter followed by one or more capital
// letters, digits or underscores.
bool is_constant_name(std::string_view name);

// Whether a parameter name is the receiver of a method ("self") or class method ("cls").
inline bool is_receiver_name(std::string_view name) { return name == "self" || name == "cls"; }

// The text of the definition's first "identifier" child; "unknown" when it has none.
std::string_view definition_name(TSNode definition, std::string_view source);

// The definition's first "block" child, or a null node.
TSNode definition_body(TSNode definition);

// The class or function definition inside a "decorated_definition", or a null node.
TSNode decorated_target(TSNode decorated);

// The decorators of a "decorated_definition" as written, trimmed and without the leading "@".
std::vector<std::string> decorator_texts(TSNode decorated, std::string_view source);

// The decorator texts of `decorated`, or nothing when it is a null node (an undecorated definition).
std::optional<std::vector<std::string>> optional_decorator_texts(TSNode decorated, std::string_view source);

// Hands a class or function definition to `on_class(definition, decorated)` or `on_function(definition,
// decorated)`: a plain definition with a null `decorated`, the definition inside a "decorated_definition" with
// that node. Any other node, and a decorated definition without one, is passed over. Returns whether `node`
// was a definition statement (decorated or not).
template <typename OnClass, typename OnFunction>
bool dispatch_definition(TSNode node, OnClass&& on_class, OnFunction&& on_function) {
  const PythonSymbols& k = PythonSymbols::get();
  TSNode definition = node;
  TSNode decorated{};
  if (is_kind(node, k.decorated_definition)) {
    decorated = node;
    definition = decorated_target(node);
    if (ts_node_is_null(definition)) return true;
  }
  if (is_kind(definition, k.class_definition)) {
    on_class(definition, decorated);
  } else if (is_kind(definition, k.function_definition)) {
    on_function(definition, decorated);
  } else {
    return false;
  }
  return true;
}

// Calls `visit(assignment)` for every "assignment" directly inside `statement` when it is an
// "expression_statement"; other statements have none.
template <typename Visit>
void for_each_assignment_of(TSNode statement, Visit&& visit) {
  const PythonSymbols& k = PythonSymbols::get();
  if (!is_kind(statement, k.expression_statement)) return;
  for_each_child(statement, [&](TSNode child) {
    if (is_kind(child, k.assignment)) visit(child);
  });
}

// Whether statements can stand below `node`: a module, a block, or a compound statement or one of its
// clauses. Below any other node lie expressions (and the names, parameters and patterns around them) alone,
// unless the node holds a syntax error, below which anything may stand.
bool holds_statements(TSNode node);

// The docstring of a class or function definition: its body's first statement (comments aside) when that is
// a plain string, with the quotes removed.
std::optional<std::string> python_docstring(TSNode definition, std::string_view source);

// The text of an assignment's annotation (its last "type" child), or nothing.
std::optional<std::string> annotation_text(TSNode assignment, std::string_view source);

// The value side of an assignment-like node: the first named child after its first "=" token, or a null node.
TSNode value_after_equals(TSNode node);

}  // namespace vantrel::ingest::python
