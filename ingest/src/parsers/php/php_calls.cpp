#include "parsers/php/php_calls.hpp"

#include "parsers/php/php_receivers.hpp"

#include <string>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::php {
namespace {

bool is_call(const PhpSymbols& k, TSSymbol kind) {
  return kind == k.function_call_expression || kind == k.member_call_expression ||
         kind == k.nullsafe_member_call_expression || kind == k.scoped_call_expression;
}

std::string_view after_last(std::string_view text, std::string_view separator) {
  const std::size_t at = text.rfind(separator);
  return at == std::string_view::npos ? text : text.substr(at + separator.size());
}

// Whether a closure lies between `call` and `root`: its parameters and `use` list bind names afresh.
bool inside_closure(const PhpSymbols& k, TSNode call, TSNode root) {
  for (TSNode up = ts_node_parent(call); !ts_node_is_null(up) && !ts_node_eq(up, root); up = ts_node_parent(up)) {
    if (is_kind(up, k.anonymous_function) || is_kind(up, k.arrow_function)) return true;
  }
  return false;
}

// How the call's form binds its name: a plain function call looks among functions only; `$this->m()`,
// `self::m()` and `static::m()` among the caller's class and its bases; `parent::m()` among the bases only; a
// call on any other value or class does not go to the caller's class for being the caller's.
CallBinding binding_of(const PhpSymbols& k, TSNode call, TSNode callee, std::string_view source) {
  if (is_kind(call, k.function_call_expression)) {
    return k.is_class_name(ts_node_symbol(callee)) ? CallBinding::module_scope : CallBinding::unknown;
  }
  const bool scoped = is_kind(call, k.scoped_call_expression);
  const TSNode object = ts_node_child_by_field_id(call, scoped ? k.field_scope : k.field_object);
  if (ts_node_is_null(object)) return CallBinding::unknown;
  const std::string_view text = node_text(object, source);
  if (scoped && (text == "parent")) return CallBinding::base_member;
  if (scoped ? (text == "self" || text == "static") : text == "$this") return CallBinding::unknown;
  return CallBinding::member_of_other_value;
}

// Whether an anonymous class lies between `call` and `root`: its `$this` is another object.
bool inside_anonymous_class(const PhpSymbols& k, TSNode call, TSNode root) {
  for (TSNode up = ts_node_parent(call); !ts_node_is_null(up) && !ts_node_eq(up, root); up = ts_node_parent(up)) {
    if (is_kind(up, k.anonymous_class)) return true;
  }
  return false;
}

// The class a parameter declared with one (`receiver_classes`) or a local a doc comment types has where `call`
// is made on `variable`, or empty. A closure's parameters and `use` list bind the name afresh.
std::string_view variable_class(const PhpSymbols& k, TSNode call, TSNode root, std::string_view variable,
                                std::span<const std::pair<std::string, std::string>> receiver_classes,
                                std::span<const DocumentedLocal> documented_locals) {
  for (const auto& [name, type] : receiver_classes) {
    if (name == variable) return inside_closure(k, call, root) ? std::string_view{} : std::string_view(type);
  }
  const std::uint32_t at = ts_node_start_byte(call);
  for (const DocumentedLocal& local : documented_locals) {
    if (local.variable == variable && at >= local.from && at < local.to) {
      return inside_closure(k, call, root) ? std::string_view{} : std::string_view(local.class_name);
    }
  }
  return {};
}

// The class `receiver_classes` gives the variable, or the property of `$this` (`$this->name`, `$this?->name`),
// a method call is made on; for a property of another variable of a known class (`$expr->name`), or one of
// `$this` that `receiver_classes` does not type in a method of `owner_class`, that class and the property
// behind kPropertyOfValueMark, whose class the build reads from the declarations of the class and its bases;
// or empty.
std::string receiver_class(const PhpSymbols& k, TSNode call, TSNode root, std::string_view source,
                           std::span<const std::pair<std::string, std::string>> receiver_classes,
                           std::span<const DocumentedLocal> documented_locals, std::string_view owner_class) {
  if (receiver_classes.empty() && documented_locals.empty() && owner_class.empty()) return {};
  if (!is_kind(call, k.member_call_expression) && !is_kind(call, k.nullsafe_member_call_expression)) return {};
  const TSNode object = ts_node_child_by_field_id(call, k.field_object);
  if (ts_node_is_null(object)) return {};
  if (is_kind(object, k.member_access_expression) || is_kind(object, k.nullsafe_member_access_expression)) {
    const TSNode owner = ts_node_child_by_field_id(object, k.field_object);
    const TSNode property = ts_node_child_by_field_id(object, k.field_name);
    if (ts_node_is_null(owner) || ts_node_is_null(property) || !is_kind(owner, k.variable_name) ||
        !is_kind(property, k.name)) {
      return {};
    }
    const std::string_view name = node_text(property, source);
    const std::string_view holder = node_text(owner, source);
    if (holder != "$this") {
      const std::string_view type = variable_class(k, call, root, holder, receiver_classes, documented_locals);
      if (type.empty()) return {};
      return std::string(kPropertyOfValueMark).append(type).append(".").append(name);
    }
    // A property keeps its declared class inside the method's closures too, whose `$this` is the method's.
    if (inside_anonymous_class(k, call, root)) return {};
    for (const auto& [key, type] : receiver_classes) {
      if (key.size() == 7 + name.size() && key.starts_with("$this->") && key.ends_with(name)) return type;
    }
    if (owner_class.empty()) return {};
    return std::string(kPropertyOfValueMark).append(owner_class).append(".").append(name);
  }
  if (!is_kind(object, k.variable_name)) return {};
  return std::string(
      variable_class(k, call, root, node_text(object, source), receiver_classes, documented_locals));
}

}  // namespace

void collect_php_calls(const PhpSymbols& k, TSNode node, std::string_view source, std::vector<CallSite>& calls,
                       std::string_view namespace_name, std::span<const std::string> imports,
                       std::span<const std::pair<std::string, std::string>> receiver_classes,
                       std::span<const DocumentedLocal> documented_locals, std::string_view owner_class) {
  walk_subtree(node, [&](TSNode visited) {
    if (!ts_node_is_named(visited)) return false;
    if (!is_call(k, ts_node_symbol(visited))) return true;
    TSNode callee = ts_node_child_by_field_id(visited, k.field_name);
    if (ts_node_is_null(callee)) callee = ts_node_child_by_field_id(visited, k.field_function);
    if (ts_node_is_null(callee)) callee = ts_node_named_child(visited, 0);
    if (ts_node_is_null(callee)) return true;
    const std::string_view target =
        after_last(trim_unicode_space(after_last(node_text(callee, source), "\\")), "::");
    if (!target.empty() && target.find_first_of(" (") == std::string_view::npos) {
      const CallBinding binding = binding_of(k, visited, callee, source);
      std::string receiver = receiver_class(k, visited, node, source, receiver_classes, documented_locals, owner_class);
      if (binding == CallBinding::member_of_other_value && is_kind(visited, k.scoped_call_expression)) {
        const TSNode scope = ts_node_child_by_field_id(visited, k.field_scope);
        if (k.is_class_name(ts_node_symbol(scope))) {
          receiver = php_qualified_class_name(node_text(scope, source), namespace_name, imports);
        }
      }
      calls.emplace_back(std::string(target), ts_node_start_point(visited).row + 1, binding, std::move(receiver));
    }
    return true;
  });
}

}  // namespace vantrel::ingest::php
