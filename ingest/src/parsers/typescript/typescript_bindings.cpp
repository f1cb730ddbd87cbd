#include "parsers/typescript/typescript_bindings.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_file_facts.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The module a specifier names from this file; a relative one that climbs above the build root keeps its text,
// which no project module has.
std::string module_of(std::string_view specifier, const TsContext& context) {
  if (std::optional<std::string> module = imported_module(context.file_path, specifier)) return std::move(*module);
  return std::string(specifier);
}

std::string member_of(std::string_view module, std::string_view name) {
  std::string target;
  target.reserve(module.size() + 1 + name.size());
  target.append(module).append(".").append(name);
  return target;
}

// The text of a name node; a quoted name (`export {"a-b" as c}`) without its quotes.
std::string_view name_text(TSNode node, const TsContext& context) {
  std::string_view text = node_text(node, context.source);
  if (is_kind(node, context.k.string) && text.size() >= 2) text = text.substr(1, text.size() - 2);
  return text;
}

const NameBinding* find_binding(const std::vector<NameBinding>& bindings, std::string_view name) {
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

// Not called `bind`: with a std::string first argument, argument-dependent lookup would prefer std::bind (an
// exact template match) wherever <functional> is visible, and the binding would silently not be added.
void add_binding(std::vector<NameBinding>& bindings, std::string_view name, std::string target) {
  bindings.push_back(NameBinding{std::string(name), std::move(target)});
}

// The specifier of a `require("...")` call with one string argument, or none.
std::optional<std::string_view> required_specifier(TSNode call, const TsContext& context) {
  const TsSymbols& k = context.k;
  if (!is_kind(call, k.call_expression)) return std::nullopt;
  const TSNode callee = ts_node_child_by_field_id(call, k.field_function);
  if (ts_node_is_null(callee) || !is_kind(callee, k.identifier) || node_text(callee, context.source) != "require") {
    return std::nullopt;
  }
  const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return std::nullopt;
  const TSNode argument = ts_node_named_child(arguments, 0);
  if (!is_kind(argument, k.string)) return std::nullopt;
  const std::string_view text = name_text(argument, context);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

void import_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const std::optional<std::string> specifier = import_source(statement, context);
  if (!specifier) return;
  const TSNode clause = first_child_of(statement, k.import_clause);
  if (ts_node_is_null(clause)) return;
  const std::string module = module_of(*specifier, context);
  for_each_child(clause, [&](TSNode element) {
    const TSSymbol kind = ts_node_symbol(element);
    if (kind == k.identifier) {
      add_binding(bindings, node_text(element, context.source), member_of(module, kDefaultExportName));
    } else if (kind == k.namespace_import) {
      const TSNode name = first_child_of(element, k.identifier);
      if (!ts_node_is_null(name)) add_binding(bindings, node_text(name, context.source), module);
    } else if (kind == k.named_imports) {
      for_each_child(element, [&](TSNode specifier_node) {
        if (!is_kind(specifier_node, k.import_specifier)) return;
        const TSNode name = ts_node_child_by_field_id(specifier_node, k.field_name);
        if (ts_node_is_null(name)) return;
        const TSNode alias = ts_node_child_by_field_id(specifier_node, k.field_alias);
        const TSNode local = ts_node_is_null(alias) ? name : alias;
        add_binding(bindings, name_text(local, context), member_of(module, name_text(name, context)));
      });
    }
  });
}

void export_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const std::optional<std::string> specifier = import_source(statement, context);
  const std::optional<std::string> module =
      specifier ? std::optional<std::string>(module_of(*specifier, context)) : std::nullopt;
  bool has_clause = false;
  bool is_default = false;
  for_each_child(statement, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (!ts_node_is_named(child) && node_text(child, context.source) == kDefaultExportName) is_default = true;
    if (kind == k.export_clause) {
      has_clause = true;
      for_each_child(child, [&](TSNode specifier_node) {
        if (!is_kind(specifier_node, k.export_specifier)) return;
        const TSNode name = ts_node_child_by_field_id(specifier_node, k.field_name);
        if (ts_node_is_null(name)) return;
        const TSNode alias = ts_node_child_by_field_id(specifier_node, k.field_alias);
        const std::string_view local = name_text(name, context);
        const std::string_view exported = ts_node_is_null(alias) ? local : name_text(alias, context);
        if (module) {
          add_binding(bindings, exported, member_of(*module, local));
        } else if (const NameBinding* imported = find_binding(bindings, local)) {
          add_binding(bindings, exported, imported->target);
        } else if (exported != local) {
          add_binding(bindings, exported, member_of(context.module, local));
        }
      });
    } else if (kind == k.namespace_export && module) {
      has_clause = true;
      const TSNode name = ts_node_named_child_count(child) > 0 ? ts_node_named_child(child, 0) : TSNode{};
      if (!ts_node_is_null(name)) add_binding(bindings, name_text(name, context), *module);
    }
  });
  if (module && !has_clause) {
    // One binding per `export *`, each under its own name, so that none replaces another.
    add_binding(bindings, std::string(kAllExportsName) + *module, *module);
    return;
  }
  if (!is_default) return;
  // `export default function f() {}`, `export default class C {}`, `export default f;`
  const TSNode declaration = ts_node_child_by_field_id(statement, k.field_declaration);
  const TSNode value = ts_node_child_by_field_id(statement, k.field_value);
  if (!ts_node_is_null(declaration)) {
    const std::string_view name = typescript_node_name(declaration, context);
    if (name != "unknown") add_binding(bindings, kDefaultExportName, member_of(context.module, name));
  } else if (!ts_node_is_null(value) && is_kind(unwrap_expression(value, k), k.object)) {
    // `export default { f, g }`: an object of the module's own names, so a member of the default export is
    // looked up as a name of the module.
    add_binding(bindings, kDefaultExportName, std::string(context.module));
  } else if (!ts_node_is_null(value) && is_kind(value, k.identifier)) {
    const std::string_view name = node_text(value, context.source);
    if (const NameBinding* imported = find_binding(bindings, name)) {
      add_binding(bindings, kDefaultExportName, imported->target);
    } else {
      add_binding(bindings, kDefaultExportName, member_of(context.module, name));
    }
  } else {
    for_each_child(statement, [&](TSNode child) {
      const TSSymbol kind = ts_node_symbol(child);
      if (kind != k.function_declaration && kind != k.generator_function_declaration && kind != k.class_declaration) {
        return true;
      }
      const std::string_view name = typescript_node_name(child, context);
      if (name != "unknown") add_binding(bindings, kDefaultExportName, member_of(context.module, name));
      return false;
    });
  }
}

void require_bindings(TSNode declarator, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
  TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  if (ts_node_is_null(name) || ts_node_is_null(value)) return;
  value = unwrap_expression(value, k);
  std::optional<std::string_view> member;
  if (is_kind(value, k.member_expression)) {
    const TSNode property = ts_node_child_by_field_id(value, k.field_property);
    if (ts_node_is_null(property)) return;
    member = node_text(property, context.source);
    value = unwrap_expression(ts_node_child_by_field_id(value, k.field_object), k);
  }
  const std::optional<std::string_view> specifier = required_specifier(value, context);
  if (!specifier) return;
  const std::string module = module_of(*specifier, context);
  const std::string bound = member ? member_of(module, *member) : module;
  if (is_kind(name, k.identifier)) {
    add_binding(bindings, node_text(name, context.source), bound);
    return;
  }
  if (!is_kind(name, k.object_pattern)) return;
  // Each destructured property names a member of what the call returns.
  for_each_child(name, [&](TSNode property) {
    if (is_kind(property, k.shorthand_property_identifier_pattern)) {
      const std::string_view text = node_text(property, context.source);
      add_binding(bindings, text, member_of(bound, text));
    } else if (is_kind(property, k.pair_pattern)) {
      const TSNode key = ts_node_child_by_field_id(property, k.field_key);
      const TSNode local = ts_node_child_by_field_id(property, k.field_value);
      if (ts_node_is_null(key) || ts_node_is_null(local) || !is_kind(local, k.identifier)) return;
      add_binding(bindings, node_text(local, context.source), member_of(bound, name_text(key, context)));
    }
  });
}

}  // namespace vantrel::ingest::typescript
