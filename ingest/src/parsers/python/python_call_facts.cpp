#include "parsers/python/python_call_facts.hpp"

#include <algorithm>

#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"

namespace vantrel::ingest::python {
namespace {

bool is_receiver_name(std::string_view name) { return name == "self" || name == "cls"; }

bool is_inner(InnerNames inner, std::string_view name) {
  return std::find(inner.begin(), inner.end(), name) != inner.end();
}

// The leftmost expression of an attribute, call or subscript chain (`a` of `a.b[0].c()`).
TSNode chain_head(TSNode node) {
  const PythonSymbols& k = PythonSymbols::get();
  for (;;) {
    TSNode next{};
    const TSSymbol kind = ts_node_symbol(node);
    if (kind == k.attribute) {
      next = ts_node_child_by_field_id(node, k.field_object);
    } else if (kind == k.subscript) {
      next = ts_node_child_by_field_id(node, k.field_value);
    } else if (kind == k.call) {
      next = ts_node_child_by_field_id(node, k.field_function);
    }
    if (ts_node_is_null(next)) return node;
    node = next;
  }
}

bool is_super_call(TSNode node, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  if (!is_kind(node, k.call)) return false;
  const TSNode function = ts_node_child_by_field_id(node, k.field_function);
  return !ts_node_is_null(function) && is_kind(function, k.identifier) && node_text(function, source) == "super";
}

}  // namespace

void describe_call(CallSite& site, TSNode callee, std::string_view source, const PythonFunctionScope& scope,
                   const PythonFileNames& file, InnerNames inner) {
  const PythonSymbols& k = PythonSymbols::get();
  const auto is_local = [&](std::string_view name) { return is_inner(inner, name) || scope.is_local(name); };

  if (is_kind(callee, k.identifier)) {
    const std::string_view name = node_text(callee, source);
    if (is_local(name)) {
      site.binding = CallBinding::local_value;
    } else if (scope.is_class(name) || (file.is_class(name) && file.binding_of(name) == nullptr)) {
      site.binding = CallBinding::class_name;
    }
    return;
  }
  if (!is_kind(callee, k.attribute)) return;
  const TSNode object = ts_node_child_by_field_id(callee, k.field_object);
  if (ts_node_is_null(object)) return;

  if (is_kind(object, k.identifier)) {
    const std::string_view name = node_text(object, source);
    if (is_receiver_name(name) && !is_local(name)) {
      site.receiver_type = std::string(scope.enclosing.name);
    } else if (is_local(name)) {
      site.binding = CallBinding::local_value;
      site.receiver_type = std::string(scope.type_of(name));
    } else if (scope.is_class(name) || (file.is_class(name) && file.binding_of(name) == nullptr)) {
      // `Foo.create()` calls a method of the class itself.
      site.receiver_type = std::string(name);
    }
    return;
  }
  if (is_super_call(object, source)) {
    site.receiver_type = std::string(scope.enclosing.first_base);
    return;
  }
  std::string stated = stated_value_type(object, source, file, scope.classes);
  if (!stated.empty()) {
    site.receiver_type = std::move(stated);
    return;
  }
  const TSNode head = chain_head(object);
  if (is_kind(head, k.identifier)) {
    const std::string_view name = node_text(head, source);
    if (is_local(name) || (is_receiver_name(name) && !scope.enclosing.name.empty())) {
      site.binding = CallBinding::local_value;
    }
  }
}

}  // namespace vantrel::ingest::python
