#include "parsers/php/php_receivers.hpp"

#include <algorithm>
#include <utility>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::php {
namespace {

bool same_class_name(std::string_view a, std::string_view b) {
  // Class names are case-insensitive in PHP.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The class a parameter's declared type names as written, or empty for anything else.
std::string_view written_class(const PhpSymbols& k, TSNode type, std::string_view source) {
  if (ts_node_is_null(type)) return {};
  if (is_kind(type, k.optional_type)) type = ts_node_named_child(type, 0);
  if (ts_node_is_null(type) || !is_kind(type, k.named_type)) return {};
  return node_text(type, source);
}

// Every variable the body of `function` binds by a means other than its parameter list.
std::vector<std::string_view> rebound_variables(const PhpSymbols& k, TSNode function, std::string_view source) {
  std::vector<std::string_view> names;
  const auto add_variables = [&](TSNode node) {
    walk_subtree(node, [&](TSNode visited) {
      if (is_kind(visited, k.variable_name)) names.push_back(node_text(visited, source));
      return true;
    });
  };
  const TSNode body = ts_node_child_by_field_id(function, k.field_body);
  if (ts_node_is_null(body)) return names;
  walk_subtree(body, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if (kind == k.assignment_expression || kind == k.reference_assignment_expression ||
        kind == k.augmented_assignment_expression) {
      const TSNode left = ts_node_child_by_field_id(visited, k.field_left);
      if (!ts_node_is_null(left) && (is_kind(left, k.variable_name) || is_kind(left, k.list_literal))) {
        add_variables(left);
      }
    } else if (kind == k.list_literal) {
      add_variables(visited);
    } else if (kind == k.foreach_statement) {
      // `foreach ($items as $key => $value)`: everything after the iterated expression, the body aside.
      const TSNode loop_body = ts_node_child_by_field_id(visited, k.field_body);
      const std::uint32_t count = ts_node_named_child_count(visited);
      for (std::uint32_t i = 1; i < count; ++i) {
        const TSNode part = ts_node_named_child(visited, i);
        if (!ts_node_eq(part, loop_body)) add_variables(part);
      }
    } else if (kind == k.catch_clause) {
      const std::uint32_t count = ts_node_named_child_count(visited);
      for (std::uint32_t i = 0; i < count; ++i) {
        const TSNode part = ts_node_named_child(visited, i);
        if (is_kind(part, k.variable_name)) names.push_back(node_text(part, source));
      }
    }
    return true;
  });
  return names;
}

// The one class a doc comment's `@var` tag states (`/** @var Node\Expr */`, `@var ?Name`), empty for a union,
// an array, a generic or a built-in type, and where the comment states none.
std::string_view doc_var_class(std::string_view comment) {
  const std::size_t tag = comment.find("@var");
  if (tag == std::string_view::npos || !comment.starts_with("/**")) return {};
  std::string_view rest = comment.substr(tag + 4);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.starts_with('?')) rest.remove_prefix(1);
  std::size_t end = 0;
  const auto is_name = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (end < rest.size() && is_name(rest[end])) ++end;
  const std::string_view written = rest.substr(0, end);
  const char after = end < rest.size() ? rest[end] : ' ';
  if (written.empty() || !(after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '*')) return {};
  // PHP's own type names (`int`, `array`, `mixed`, `self`) name no class.
  constexpr std::string_view kBuiltIn[] = {"int",   "integer", "float", "double", "string", "bool",     "boolean",
                                           "array", "mixed",   "void",  "null",   "object", "callable", "iterable",
                                           "false", "true",    "never", "resource", "self", "static", "parent"};
  for (const std::string_view builtin : kBuiltIn) {
    if (same_class_name(written, builtin)) return {};
  }
  return written;
}

}  // namespace

std::string php_qualified_class_name(std::string_view written, std::string_view namespace_name,
                                     std::span<const std::string> imports) {
  if (written.empty() || same_class_name(written, "self") || same_class_name(written, "static") ||
      same_class_name(written, "parent")) {
    return {};
  }
  if (written.starts_with('\\')) return std::string(written.substr(1));
  const std::size_t cut = written.find('\\');
  const std::string_view first = written.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? std::string_view{} : written.substr(cut);
  for (const std::string& import : imports) {
    const std::size_t at = import.rfind('\\');
    const std::string_view last = at == std::string::npos ? std::string_view(import) : std::string_view(import).substr(at + 1);
    if (same_class_name(last, first)) return std::string(import).append(rest);
  }
  if (namespace_name.empty()) return std::string(written);
  return std::string(namespace_name).append("\\").append(written);
}

std::vector<std::pair<std::string, std::string>> php_parameter_classes(const PhpSymbols& k, TSNode function,
                                                                       std::string_view source,
                                                                       std::string_view namespace_name,
                                                                       std::span<const std::string> imports) {
  std::vector<std::pair<std::string, std::string>> typed;
  const TSNode parameters = ts_node_child_by_field_id(function, k.field_parameters);
  if (ts_node_is_null(parameters)) return typed;
  const std::uint32_t count = ts_node_named_child_count(parameters);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode parameter = ts_node_named_child(parameters, i);
    if (!is_kind(parameter, k.simple_parameter) && !is_kind(parameter, k.property_promotion_parameter)) continue;
    if (!ts_node_is_null(ts_node_child_by_field_id(parameter, k.field_reference_modifier))) continue;
    const TSNode name = ts_node_child_by_field_id(parameter, k.field_name);
    if (ts_node_is_null(name) || !is_kind(name, k.variable_name)) continue;
    const std::string_view written =
        written_class(k, ts_node_child_by_field_id(parameter, k.field_type), source);
    std::string qualified = php_qualified_class_name(written, namespace_name, imports);
    if (!qualified.empty()) typed.emplace_back(std::string(node_text(name, source)), std::move(qualified));
  }
  if (typed.empty()) return typed;
  const std::vector<std::string_view> rebound = rebound_variables(k, function, source);
  std::erase_if(typed, [&rebound](const auto& entry) {
    return std::find(rebound.begin(), rebound.end(), entry.first) != rebound.end();
  });
  return typed;
}

std::vector<std::pair<std::string, std::string>> php_property_classes(const PhpSymbols& k, TSNode body,
                                                                      std::string_view source,
                                                                      std::string_view namespace_name,
                                                                      std::span<const std::string> imports) {
  std::vector<std::pair<std::string, std::string>> typed;
  const auto add = [&](TSNode variable, std::string_view written) {
    std::string qualified = php_qualified_class_name(written, namespace_name, imports);
    std::string_view name = node_text(variable, source);
    if (qualified.empty() || !name.starts_with('$')) return;
    name.remove_prefix(1);
    typed.emplace_back(std::string("$this->").append(name), std::move(qualified));
  };
  TSNode previous{};
  const std::uint32_t count = ts_node_named_child_count(body);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode member = ts_node_named_child(body, i);
    const TSNode before = std::exchange(previous, member);
    if (is_kind(member, k.property_declaration)) {
      const TSNode type = ts_node_child_by_field_id(member, k.field_type);
      std::string_view written = written_class(k, type, source);
      // The doc comment's type counts only for a property declared without one.
      if (written.empty() && ts_node_is_null(type) && !ts_node_is_null(before) && is_kind(before, k.comment)) {
        written = doc_var_class(node_text(before, source));
      }
      if (written.empty()) continue;
      const std::uint32_t elements = ts_node_named_child_count(member);
      for (std::uint32_t e = 0; e < elements; ++e) {
        const TSNode element = ts_node_named_child(member, e);
        if (!is_kind(element, k.property_element)) continue;
        const TSNode variable = ts_node_child_by_field_id(element, k.field_name);
        if (!ts_node_is_null(variable)) add(variable, written);
      }
    } else if (is_kind(member, k.method_declaration)) {
      const TSNode name = ts_node_child_by_field_id(member, k.field_name);
      if (ts_node_is_null(name) || !same_class_name(node_text(name, source), "__construct")) continue;
      const TSNode parameters = ts_node_child_by_field_id(member, k.field_parameters);
      if (ts_node_is_null(parameters)) continue;
      const std::uint32_t parameter_count = ts_node_named_child_count(parameters);
      for (std::uint32_t p = 0; p < parameter_count; ++p) {
        const TSNode parameter = ts_node_named_child(parameters, p);
        if (!is_kind(parameter, k.property_promotion_parameter)) continue;
        const TSNode variable = ts_node_child_by_field_id(parameter, k.field_name);
        const std::string_view written = written_class(k, ts_node_child_by_field_id(parameter, k.field_type), source);
        if (!ts_node_is_null(variable) && is_kind(variable, k.variable_name) && !written.empty()) add(variable, written);
      }
    }
  }
  return typed;
}

}  // namespace vantrel::ingest::php
