/*
 * Turns the top-level statements of a Python module into records in the shared walk context and
 * into export names. A statement is tried first as a definition, which goes to the class walk or
 * becomes a function record followed by the functions nested in it. Assignments and type aliases
 * become constants, and other statements are searched for definitions inside their blocks. Records
 * are appended as statements are met, so several definitions of one name are kept side by side.
 */
#include "parsers/python/python_module_walk.hpp"

#include "parsers/python/python_class_walk.hpp"
#include "parsers/python/python_function_info.hpp"
#include "parsers/python/python_nested_definitions.hpp"
#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

// Counted in characters, not bytes, so the cut does not split a multi-byte character; a value of
// 250 characters is stored as its first 100.
constexpr std::size_t kPreviewChars = 100;

// Fills the fields that constants and type aliases share; the callers add annotation and preview
// afterwards.
ParsedConstant constant_record(std::string_view name, std::string_view module, std::string_view kind,
                               const PythonWalkContext& context, TSNode statement) {
  ParsedConstant constant;
  constant.name = std::string(name);
  // One allocation holds the joined name: module "a.b" and name "MAX" need 3 + 1 + 3 = 7 bytes for
  // "a.b.MAX".
  constant.qualified_name.reserve(module.size() + 1 + name.size());
  constant.qualified_name.append(module).append(".").append(name);
  constant.kind = std::string(kind);
  constant.visibility = std::string(python_visibility(name));
  constant.file_path = std::string(context.file_path);
  constant.line_number = ts_node_start_point(statement).row + 1;
  return constant;
}

std::optional<std::string> preview_of(TSNode value, std::string_view source) {
  // A bare annotation such as "X: int" has no value; the result is then nothing, which stays
  // distinct from an empty preview.
  if (ts_node_is_null(value)) return std::nullopt;
  return std::string(utf8_first_chars(node_text(value, source), kPreviewChars));
}

// The strings of the lists assigned to "__all__", without their quotes.
void add_exports(TSNode assignment, std::string_view source, std::vector<std::string>& exports) {
  const PythonSymbols& k = PythonSymbols::get();
  // Lists directly under the assignment are read: "__all__ = ['a', 'b']" gives a and b, while a
  // list inside a larger expression such as "base + ['c']" adds nothing. Repeated assignments
  // append to the same exports, duplicates included.
  for_each_child(assignment, [&](TSNode list) {
    if (!is_kind(list, k.list)) return;
    for_each_child(list, [&](TSNode item) {
      if (!is_kind(item, k.string)) return;
      std::string_view text = node_text(item, source);
      while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
      while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
      exports.emplace_back(text);
    });
  });
}

void add_assignment(TSNode assignment, TSNode statement, PythonWalkContext& context, std::string_view module,
                    std::vector<std::string>& exports) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode name_node = first_child_of(assignment, k.identifier);
  if (ts_node_is_null(name_node)) return;
  const std::string_view name = node_text(name_node, context.source);
  // This test must precede the constant check, which would drop "__all__" because it does not
  // start with a capital letter.
  if (name == "__all__") {
    add_exports(assignment, context.source, exports);
    return;
  }
  // The web-route stage reads a module's route table from the "urlpatterns" constant.
  if (!is_constant_name(name) && name != "urlpatterns") return;
  ParsedConstant constant = constant_record(name, module, "constant", context, statement);
  constant.type_annotation = annotation_text(assignment, context.source);
  constant.value_preview = preview_of(value_after_equals(assignment), context.source);
  context.result.constants.push_back(std::move(constant));
}

// The alias name: an identifier child, or the name inside the statement's left-hand "type" node, which is how
// the grammar holds it ("type X = ..." and the generic "type X[T] = ...").
TSNode type_alias_name(TSNode statement) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode direct = first_child_of(statement, k.identifier);
  if (!ts_node_is_null(direct)) return direct;
  const TSNode left = ts_node_child_by_field_id(statement, k.field_left);
  if (ts_node_is_null(left) || !is_kind(left, k.type)) return TSNode{};
  const TSNode name = first_child_of(left, k.identifier);
  if (!ts_node_is_null(name)) return name;
  // The generic form nests one level deeper: in "type X[T] = int" the left "type" node holds a
  // generic_type whose first identifier is X.
  const TSNode generic = first_child_of(left, k.generic_type);
  return ts_node_is_null(generic) ? TSNode{} : first_child_of(generic, k.identifier);
}

void add_type_alias(TSNode statement, PythonWalkContext& context, std::string_view module) {
  const TSNode name = type_alias_name(statement);
  if (ts_node_is_null(name)) return;
  ParsedConstant constant = constant_record(node_text(name, context.source), module, "type_alias", context, statement);
  // An alias keeps its target in the annotation field, cut to preview length: "type Id = int"
  // stores int there and sets no value preview.
  constant.type_annotation = preview_of(value_after_equals(statement), context.source);
  context.result.constants.push_back(std::move(constant));
}

void add_function(TSNode definition, std::optional<std::vector<std::string>> decorators, PythonWalkContext& context,
                  std::string_view module) {
  // The guard lives to the end of the function, so the nested definitions recorded last are still
  // walked while this one is open.
  OpenDefinition open(context, definition);
  NestedDefinitions nested;
  ParsedFunction record = python_function_info(definition, context.source, module, context.file_path, false, {},
                                               context.names, {}, {}, &nested);
  if (decorators) attach_decorators(record, std::move(*decorators));
  // The name is copied before the record is moved away. For "def outer" holding "def inner", inner
  // is recorded with scopes {outer} at depth 1.
  const std::vector<std::string> scopes = {record.name};
  context.result.functions.push_back(std::move(record));
  record_nested_definitions(nested, context, module, scopes, 1);
}

// Records a class or function defined at the module's top level; returns whether `statement` was one.
bool add_module_definition(TSNode statement, PythonWalkContext& context, std::string_view module) {
  // A decorated definition with no class or function inside also returns true, so callers treat it
  // as handled and search it no further.
  return dispatch_definition(
      statement,
      [&](TSNode node, TSNode decorated) {
        walk_python_node(node, context, module, optional_decorator_texts(decorated, context.source));
      },
      [&](TSNode node, TSNode decorated) {
        add_function(node, optional_decorator_texts(decorated, context.source), context, module);
      });
}

// A definition under a module-level if, try, with, for or while (a fallback in `except ImportError`, a
// platform's variant in an `if`) is as much the module's own as an unconditional one; each variant is kept.
void add_block_definitions(TSNode statement, PythonWalkContext& context, std::string_view module) {
  walk_subtree(statement, [&](TSNode node) {
    if (ts_node_eq(node, statement)) return true;
    // Returning false stops the descent at a definition. Its own walk records what lies inside;
    // going on would record a nested function again as the module's own.
    return !add_module_definition(node, context, module);
  });
}

}  // namespace

void walk_module(TSNode root, PythonWalkContext& context, std::string_view module, std::vector<std::string>& exports) {
  const PythonSymbols& k = PythonSymbols::get();
  for_each_child(root, [&](TSNode statement) {
    if (add_module_definition(statement, context, module)) return;
    // The block search looks for definitions alone, so an assignment inside an if or try block
    // yields no constant.
    if (!is_kind(statement, k.expression_statement) && !is_kind(statement, k.type_alias_statement)) {
      add_block_definitions(statement, context, module);
      return;
    }
    if (is_kind(statement, k.type_alias_statement)) {
      add_type_alias(statement, context, module);
      return;
    }
    for_each_assignment_of(statement, [&](TSNode assignment) {
      add_assignment(assignment, statement, context, module, exports);
    });
  });
}

}  // namespace vantrel::ingest::python
