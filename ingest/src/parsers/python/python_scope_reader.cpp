/*
 * Collects the names a function body binds and the types that can be read for them. Reading
 * parameters and visiting nodes fill lists of bound names, classes, nested functions and names
 * declared global or nonlocal; take() then filters these into the finished scope. It moves some of
 * the lists out, so the visible names must be read before it and the reader is spent afterwards.
 */
#include "parsers/python/python_scope_reader.hpp"

#include <algorithm>

#include "parsers/python/python_readers.hpp"

namespace vantrel::ingest::python {

// std::unique drops adjacent equal names, so sorting must come first: {b, a, b} becomes {a, b}.
// The binary searches in take() rely on this order.
void sort_unique_names(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

void ScopeReader::read_parameters(std::span<const ParsedParameter> parameters) {
  for (const ParsedParameter& parameter : parameters) {
    bind(parameter.name);
    // Parameters of other kinds are bound but get no type here; in "*args: int", for instance, the
    // annotation describes one element and not args itself.
    if (parameter.type_annotation && parameter.kind == ParameterKind::positional) {
      std::string type = annotated_type_name(*parameter.type_annotation);
      if (!type.empty()) typed_.emplace_back(parameter.name, std::move(type));
    }
  }
}

// Handles one node and returns whether the walk should go below it. The false cases are scopes of
// their own or nodes already read in full.
bool ScopeReader::visit(TSNode node, TSSymbol kind) {
  if (kind == k_.function_definition) {
    // A nested function is resolved as a definition of its own; its body is its own scope.
    nested_functions_.emplace_back(definition_name(node, source_));
    return false;
  }
  if (kind == k_.class_definition) {
    classes_.emplace_back(definition_name(node, source_));
    return false;
  }
  // Lambda parameters and comprehension variables do not belong to the function, so these nodes
  // must not reach the binding cases below.
  if (kind == k_.lambda || kind == k_.for_in_clause) return false;
  if (kind == k_.global_statement || kind == k_.nonlocal_statement) {
    for_each_child(node, [&](TSNode name) {
      // Kept aside until take(), because the name may also be bound by an assignment elsewhere in
      // the body.
      if (is_kind(name, k_.identifier)) declared_elsewhere_.emplace_back(node_text(name, source_));
    });
    return false;
  }
  if (kind == k_.assignment) {
    const TSNode left = ts_node_child_by_field_id(node, k_.field_left);
    const TSNode right = ts_node_child_by_field_id(node, k_.field_right);
    bind_targets(left);
    if (!ts_node_is_null(left) && is_kind(left, k_.identifier) && !ts_node_is_null(right)) {
      // The classes defined so far in the body, in source order, are the ones a constructor call can name.
      std::string type = stated_value_type(right, source_, file_, classes_);
      if (!type.empty()) typed_.emplace_back(std::string(node_text(left, source_)), std::move(type));
    }
    // The walk goes on into the value, which may bind more names, as in "x = (y := 1)".
    return true;
  }
  if (kind == k_.augmented_assignment || kind == k_.for_statement) {
    bind_targets(ts_node_child_by_field_id(node, k_.field_left));
    return true;
  }
  if (kind == k_.named_expression) {
    bind_targets(ts_node_child_by_field_id(node, k_.field_name));
    return true;
  }
  if (kind == k_.as_pattern || kind == k_.except_clause) {
    bind_targets(ts_node_child_by_field_id(node, k_.field_alias));
    return true;
  }
  if (kind == k_.import_statement || kind == k_.import_from_statement) {
    read_import_names(node);
    return false;
  }
  return true;
}

void ScopeReader::read_subtree(TSNode node) {
  // Pass a body, not the function's own node: visit() would note the function's name as nested and
  // stop there.
  walk_subtree(node, [&](TSNode current) { return visit(current, ts_node_symbol(current)); });
}

void ScopeReader::add_visible_names(std::vector<std::string>& names) const {
  // Names declared global or nonlocal are not filtered out here, and a name both bound and defined
  // as a class can appear twice.
  for (const auto& [name, count] : bound_) names.push_back(name);
  names.insert(names.end(), classes_.begin(), classes_.end());
  names.insert(names.end(), nested_functions_.begin(), nested_functions_.end());
}

PythonFunctionScope ScopeReader::take(EnclosingClass enclosing, std::span<const std::string> closure_names) {
  PythonFunctionScope scope;
  sort_unique_names(declared_elsewhere_);
  for (auto& [name, count] : bound_) {
    if (!std::binary_search(declared_elsewhere_.begin(), declared_elsewhere_.end(), name)) scope.locals.push_back(name);
  }
  sort_unique_names(scope.locals);
  sort_unique_names(classes_);
  for (auto& [name, type] : typed_) {
    // A type holds when the name is bound exactly once. After "x = A()" and "x = B()" the count is
    // 2, so x stays a local without a type; a typed parameter that is assigned again loses its
    // type the same way.
    if (count_of(name) == 1 && std::binary_search(scope.locals.begin(), scope.locals.end(), name)) {
      scope.types.emplace_back(name, std::move(type));
    }
  }
  std::sort(scope.types.begin(), scope.types.end());
  scope.classes = std::move(classes_);
  scope.enclosing = enclosing;
  scope.closure_names.assign(closure_names.begin(), closure_names.end());
  // Nested functions join the closure names rather than the locals, and this list is sorted again
  // because the two parts are merely appended.
  scope.closure_names.insert(scope.closure_names.end(), nested_functions_.begin(), nested_functions_.end());
  sort_unique_names(scope.closure_names);
  return scope;
}

// The names an import in the body binds: the alias, or the first name of a plain `import a.b`.
void ScopeReader::read_import_names(TSNode statement) {
  for_each_child_with_field(statement, [&](TSNode child, TSFieldId field) {
    if (field != k_.field_name) return;
    if (is_kind(child, k_.aliased_import)) child = ts_node_child_by_field_id(child, k_.field_alias);
    if (ts_node_is_null(child)) return;
    const std::string_view text = node_text(child, source_);
    // "import a.b" binds a, and "import a.b as c" binds c. Without a dot, find gives npos and
    // substr keeps the whole name.
    const std::string_view name = text.substr(0, text.find('.'));
    // A name the file's bindings carry for its function-level imports is resolved through them.
    if (!file_.is_function_import(name)) bind(name);
  });
}

void ScopeReader::bind_targets(TSNode target) {
  target_names(target, source_, [&](std::string_view name) { bind(name); });
}

void ScopeReader::bind(std::string_view name) {
  // A repeated name raises its count instead of adding an entry, so bound_ holds each name once,
  // in order of first binding.
  for (auto& [bound, count] : bound_) {
    if (bound == name) {
      ++count;
      return;
    }
  }
  bound_.emplace_back(std::string(name), 1);
}

std::uint32_t ScopeReader::count_of(std::string_view name) const {
  for (const auto& [bound, count] : bound_) {
    if (bound == name) return count;
  }
  return 0;
}

}  // namespace vantrel::ingest::python
