/*
 * Turns the assignments of one class into field records appended to the shared result.
 * collect_class_fields reads the class body first, then seeds a set with the names recorded for
 * that class and passes it to collect_init_fields, which adds what `__init__` sets on self. That
 * order gives a name declared in the body precedence over the same name assigned in `__init__`.
 */
#include "parsers/python/python_class_fields.hpp"

#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

constexpr std::size_t kDefaultPreviewChars = 50;

std::optional<std::string> default_preview(TSNode assignment, std::string_view source) {
  const TSNode value = value_after_equals(assignment);
  // An assignment with no value, such as `x: int`, has no default at all, which stays distinct
  // from an empty text.
  if (ts_node_is_null(value)) return std::nullopt;
  return std::string(utf8_first_chars(node_text(value, source), kDefaultPreviewChars));
}

ParsedField field_record(std::string_view name, std::string_view owner, const PythonWalkContext& context,
                         std::uint32_t line) {
  ParsedField field;
  field.name = std::string(name);
  field.qualified_name.reserve(owner.size() + 1 + name.size());
  field.qualified_name.append(owner).append(".").append(name);
  // The owner is stored exactly as passed in, because collect_class_fields finds a class's fields
  // again by comparing it with the qualified name. Owner "shop.Cart" and name "total" give
  // "shop.Cart.total".
  field.owner = std::string(owner);
  field.visibility = std::string(python_visibility(name));
  field.file_path = std::string(context.file_path);
  field.line_number = line;
  return field;
}

void collect_body_fields(TSNode body, PythonWalkContext& context, std::string_view owner) {
  for_each_child(body, [&](TSNode statement) {
    for_each_assignment_of(statement, [&](TSNode assignment) {
      const TSNode name_node = first_child_of(assignment, PythonSymbols::get().identifier);
      if (ts_node_is_null(name_node)) return;
      const std::string_view name = node_text(name_node, context.source);
      // A name skipped here never reaches the set of known names, so an assignment to it through
      // self in `__init__` is still recorded as a field.
      if (is_constant_name(name)) return;
      ParsedField field = field_record(name, owner, context, ts_node_start_point(statement).row + 1);
      field.type = annotation_text(assignment, context.source);
      field.default_value = default_preview(assignment, context.source);
      context.result.fields.push_back(std::move(field));
    });
  });
}

}  // namespace

void collect_init_fields(TSNode node, PythonWalkContext& context, std::string_view qualified_name,
                         std::unordered_set<std::string>& known) {
  const PythonSymbols& k = PythonSymbols::get();
  walk_subtree(node, [&](TSNode current) {
    // The callback returns true on every path, so assignments inside branches, loops and nested
    // functions count, and so does the inner one of `self.a = self.b = 0`. A tuple target is not
    // an attribute node and is passed over.
    if (!is_kind(current, k.assignment) || ts_node_child_count(current) == 0) return true;
    const TSNode target = ts_node_child(current, 0);
    if (!is_kind(target, k.attribute)) return true;
    const std::string_view text = node_text(target, context.source);
    if (text.size() <= 4 || !text.starts_with("self.")) return true;
    const std::string_view name = text.substr(5);
    // The dot test must come first: `self.engine.speed = 1` sets an attribute of another object,
    // and its "engine.speed" must not enter the set. The failed insertion then drops a repeated
    // name, so the first assignment supplies line and default.
    if (name.find('.') != std::string_view::npos || !known.emplace(name).second) return true;
    ParsedField field = field_record(name, qualified_name, context, ts_node_start_point(current).row + 1);
    field.default_value = default_preview(current, context.source);
    context.result.fields.push_back(std::move(field));
    return true;
  });
}

void collect_class_fields(TSNode definition, PythonWalkContext& context, std::string_view qualified_name) {
  const PythonSymbols& k = PythonSymbols::get();
  const TSNode body = definition_body(definition);
  if (ts_node_is_null(body)) return;
  collect_body_fields(body, context, qualified_name);

  std::unordered_set<std::string> known;
  for (const ParsedField& field : context.result.fields) {
    // The result also holds fields of other classes, nested ones among them, so the owner decides
    // which names are already taken.
    if (field.owner == qualified_name) known.insert(field.name);
  }
  for_each_child(body, [&](TSNode child) {
    TSNode function = child;
    if (is_kind(child, k.decorated_definition)) function = decorated_target(child);
    if (ts_node_is_null(function) || !is_kind(function, k.function_definition)) return true;
    if (definition_name(function, context.source) != "__init__") return true;
    const TSNode init_body = definition_body(function);
    if (!ts_node_is_null(init_body)) collect_init_fields(init_body, context, qualified_name, known);
    // Stops at the first `__init__` standing directly in the body, even if that one has no body
    // node.
    return false;
  });
}

}  // namespace vantrel::ingest::python
