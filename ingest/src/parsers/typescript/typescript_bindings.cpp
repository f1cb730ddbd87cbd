/*
 * Collects name bindings for one TypeScript file: pairs of a name and the dotted target it stands
 * for, drawn from imports, exports, `require` calls, destructuring and calls to functions that
 * return functions. Results are appended to a vector the caller passes in, and lookups search that
 * vector from the back. Order therefore matters: exports and destructuring resolve local names
 * through bindings that are already there, so the imports they rely on have to be added first. An
 * exported local name without a binding is taken as a member of the file's own module.
 */
#include "parsers/typescript/typescript_bindings.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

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
  // The raw text then takes the module's place in targets: member `f` of `../../x` becomes
  // `../../x.f`.
  return std::string(specifier);
}

std::string member_of(std::string_view module, std::string_view name) {
  std::string target;
  // `lib.util` and `f` give `lib.util.f`: 8 + 1 + 1 = 10 bytes, reserved at once so that the
  // appends need no further allocation.
  target.reserve(module.size() + 1 + name.size());
  target.append(module).append(".").append(name);
  return target;
}

// The text of a name node; a quoted name (`export {"a-b" as c}`) without its quotes.
std::string_view name_text(TSNode node, const TsContext& context) {
  std::string_view text = node_text(node, context.source);
  // The size check keeps the subtraction from wrapping on text too short to hold two quotes.
  // `"a-b"` has 5 bytes and yields the 3 from offset 1; escape sequences inside stay as written.
  if (is_kind(node, context.k.string) && text.size() >= 2) text = text.substr(1, text.size() - 2);
  return text;
}

// The latest binding of a name wins, since the search runs from the back. The pointer refers into
// the vector and is invalid once a binding is added. Passing `imported->target` to add_binding is
// fine, because that parameter is taken by value and so copied before the vector grows.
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
  // Only the bare identifier counts, so `loader.require("x")` is not taken for an import.
  if (ts_node_is_null(callee) || !is_kind(callee, k.identifier) || node_text(callee, context.source) != "require") {
    return std::nullopt;
  }
  const TSNode arguments = ts_node_child_by_field_id(call, k.field_arguments);
  // A single string literal is the one form accepted: `require(name)` and `require("a", b)` give
  // none, and neither does `require("")`, whose text is empty once the quotes are gone.
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return std::nullopt;
  const TSNode argument = ts_node_named_child(arguments, 0);
  if (!is_kind(argument, k.string)) return std::nullopt;
  const std::string_view text = name_text(argument, context);
  if (text.empty()) return std::nullopt;
  return text;
}

// Binds each property an object pattern destructures (`{f, g: h}`) to that member of `bound`.
void bind_destructured(TSNode pattern, std::string_view bound, const TsContext& context,
                       std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  // With `bound` as `lib`, the pattern `{f, g: h}` binds `f` to `lib.f` and `h` to `lib.g`. A
  // plain name as pattern binds nothing here, so callers deal with that case themselves.
  if (!is_kind(pattern, k.object_pattern)) return;
  for_each_child(pattern, [&](TSNode property) {
    if (is_kind(property, k.shorthand_property_identifier_pattern)) {
      const std::string_view text = node_text(property, context.source);
      add_binding(bindings, text, member_of(bound, text));
    } else if (is_kind(property, k.pair_pattern)) {
      const TSNode key = ts_node_child_by_field_id(property, k.field_key);
      const TSNode local = ts_node_child_by_field_id(property, k.field_value);
      // The local side has to be a plain name. A nested pattern (`{a: {b}}`) or a default value
      // (`{a: b = 1}`) is passed over, while the other properties are still bound.
      if (ts_node_is_null(key) || ts_node_is_null(local) || !is_kind(local, k.identifier)) return;
      add_binding(bindings, node_text(local, context.source), member_of(bound, name_text(key, context)));
    }
  });
}

// The names the file's top-level statements declare (functions, classes, variables).
hashing::FlatHashSet<std::string_view> top_level_names(TSNode root, const TsContext& context) {
  const TsSymbols& k = context.k;
  hashing::FlatHashSet<std::string_view> names;
  for_each_child(root, [&](TSNode child) {
    // An export statement is looked through to the declaration it carries. One without a
    // declaration, such as `export {a}`, declares no name of its own and is skipped.
    if (is_kind(child, k.export_statement)) {
      const TSNode declaration = ts_node_child_by_field_id(child, k.field_declaration);
      if (ts_node_is_null(declaration)) return;
      child = declaration;
    }
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.lexical_declaration || kind == k.variable_declaration) {
      for_each_child(child, [&](TSNode declarator) {
        if (!is_kind(declarator, k.variable_declarator)) return;
        const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
        // Only plain names are collected; a destructuring declarator such as `const {a} = x` adds
        // nothing. The set holds views, so it must not outlive the source text.
        if (!ts_node_is_null(name) && is_kind(name, k.identifier)) names.insert(node_text(name, context.source));
      });
    } else if (kind == k.function_declaration || kind == k.generator_function_declaration ||
               kind == k.class_declaration || kind == k.abstract_class_declaration) {
      names.insert(typescript_node_name(child, context));
    }
  });
  return names;
}

// `export default { hasOwnProp: hasOwnProperty }`: a member of the default export named apart from the local
// name it holds is bound to what that name stands for, so that a call through the member reaches it. A key
// that the file itself declares keeps its own meaning there.
void renamed_members(TSNode object, TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  // Built when the first renamed member needs it and reused for the others, because it takes a
  // scan of all top-level statements.
  std::optional<hashing::FlatHashSet<std::string_view>> declared;
  for_each_child(object, [&](TSNode pair) {
    if (!is_kind(pair, k.pair)) return;
    const TSNode key = ts_node_child_by_field_id(pair, k.field_key);
    const TSNode local = ts_node_child_by_field_id(pair, k.field_value);
    if (ts_node_is_null(key) || ts_node_is_null(local) || !is_kind(local, k.identifier)) return;
    // A computed key such as `[key]: f` has no name that can be read from the source, so just
    // plain and quoted keys go on.
    if (!is_kind(key, k.property_identifier) && !is_kind(key, k.string)) return;
    const std::string_view exported = name_text(key, context);
    const std::string_view name = node_text(local, context.source);
    // `{f: f}` needs no binding of its own: the default export is bound to the module, where `f`
    // is found under the same name.
    if (exported.empty() || exported == name) return;
    // The parent is scanned as the root of the file, so `statement` has to be a top-level
    // statement.
    if (!declared) declared = top_level_names(ts_node_parent(statement), context);
    if (declared->contains(exported)) return;
    // For `{h: g}` in module `app`, an imported `g` passes its own target on to `h`, while any
    // other `g` gives `app.g`.
    if (const NameBinding* imported = find_binding(bindings, name)) {
      add_binding(bindings, exported, imported->target);
    } else {
      add_binding(bindings, exported, member_of(context.module, name));
    }
  });
}

}  // namespace

void import_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const std::optional<std::string> specifier = import_source(statement, context);
  if (!specifier) return;
  const TSNode clause = first_child_of(statement, k.import_clause);
  // `import "./x"` runs a module without naming anything from it, so there is nothing to bind.
  if (ts_node_is_null(clause)) return;
  const std::string module = module_of(*specifier, context);
  for_each_child(clause, [&](TSNode element) {
    const TSSymbol kind = ts_node_symbol(element);
    if (kind == k.identifier) {
      add_binding(bindings, node_text(element, context.source), member_of(module, kDefaultExportName));
    } else if (kind == k.namespace_import) {
      const TSNode name = first_child_of(element, k.identifier);
      // `import * as ns` stands for the module itself, so the target has no member part.
      if (!ts_node_is_null(name)) add_binding(bindings, node_text(name, context.source), module);
    } else if (kind == k.named_imports) {
      for_each_child(element, [&](TSNode specifier_node) {
        if (!is_kind(specifier_node, k.import_specifier)) return;
        const TSNode name = ts_node_child_by_field_id(specifier_node, k.field_name);
        if (ts_node_is_null(name)) return;
        const TSNode alias = ts_node_child_by_field_id(specifier_node, k.field_alias);
        const TSNode local = ts_node_is_null(alias) ? name : alias;
        // `import {a as b}` from module `m` binds `b` to `m.a`: the binding goes by the local
        // name, the target by the exported one. Without an alias both are the same name.
        add_binding(bindings, name_text(local, context), member_of(module, name_text(name, context)));
      });
    }
  });
}

// Works in stages: clause specifiers are bound one by one, then `export *` gets its own binding
// and returns, and only a default export reaches the rest. When the statement names a source
// module, exported names belong to that module and the file's earlier bindings are not consulted.
void export_bindings(TSNode statement, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const std::optional<std::string> specifier = import_source(statement, context);
  const std::optional<std::string> module =
      specifier ? std::optional<std::string>(module_of(*specifier, context)) : std::nullopt;
  bool has_clause = false;
  bool is_default = false;
  for_each_child(statement, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // The keyword is an unnamed token, so it is recognised by its text. Only direct children are
    // tested, which keeps the `default` inside `export { default as x }` from marking the
    // statement as a default export.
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
        // Take `export {f as g}` in module `app`. With a source module `m`, `g` is bound to `m.f`.
        // Without one, an imported `f` hands on its target, and a local `f` gives `app.f`. An
        // unrenamed local export gets no binding, as it would only point to itself.
        if (module) {
          add_binding(bindings, exported, member_of(*module, local));
        } else if (const NameBinding* imported = find_binding(bindings, local)) {
          add_binding(bindings, exported, imported->target);
        } else if (exported != local) {
          add_binding(bindings, exported, member_of(context.module, local));
        }
      });
    } else if (kind == k.namespace_export && module) {
      // Counts as a clause, so that `export * as ns from` is not taken for a plain `export *`
      // further down as well.
      has_clause = true;
      // A value-initialised TSNode has a null id, so it passes for a null node in the check that
      // follows.
      const TSNode name = ts_node_named_child_count(child) > 0 ? ts_node_named_child(child, 0) : TSNode{};
      if (!ts_node_is_null(name)) add_binding(bindings, name_text(name, context), *module);
    }
  });
  if (module && !has_clause) {
    // One binding per `export *`, each under its own name, so that none replaces another.
    add_binding(bindings, std::string(kAllExportsName) + *module, *module);
    return;
  }
  // An exported declaration such as `export function f() {}` ends here without a binding, since it
  // is already known under its own name in its own module.
  if (!is_default) return;
  // `export default function f() {}`, `export default class C {}`, `export default f;`
  const TSNode declaration = ts_node_child_by_field_id(statement, k.field_declaration);
  const TSNode value = ts_node_child_by_field_id(statement, k.field_value);
  if (!ts_node_is_null(declaration)) {
    const std::string_view name = typescript_node_name(declaration, context);
    // The name "unknown" is treated as no name at all, and no binding is added for it.
    if (name != "unknown") add_binding(bindings, kDefaultExportName, member_of(context.module, name));
  } else if (!ts_node_is_null(value) && is_kind(unwrap_expression(value, k), k.object)) {
    // `export default { f, g }`: an object of the module's own names, so a member of the default export is
    // looked up as a name of the module.
    add_binding(bindings, kDefaultExportName, std::string(context.module));
    // Covers the members that the binding above cannot reach. In module `app`, member `f` of the
    // default export leads to `app.f`, but for `{g: f}` there may be no `app.g`, so `g` is bound
    // separately.
    renamed_members(unwrap_expression(value, k), statement, context, bindings);
  } else if (const TSNode function = ts_node_is_null(value) ? value : default_exported_function(value, k);
             !ts_node_is_null(function)) {
    // Reached only with a non-null function: the condition hands a null `value` straight on
    // instead of passing it to default_exported_function.
    add_binding(bindings, kDefaultExportName, member_of(context.module, typescript_node_name(function, context)));
  } else if (!ts_node_is_null(value) && is_kind(value, k.identifier)) {
    const std::string_view name = node_text(value, context.source);
    // An imported name hands on its own target, so a lookup of this default export leads straight
    // to the module it was imported from. This works only if the import was bound earlier.
    if (const NameBinding* imported = find_binding(bindings, name)) {
      add_binding(bindings, kDefaultExportName, imported->target);
    } else {
      add_binding(bindings, kDefaultExportName, member_of(context.module, name));
    }
  } else {
    // Reached when neither field settled the matter: the declaration is then looked for among the
    // direct children, and returning false stops at the first one.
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
  // Handles `require("m").f` by remembering `f` and going on with the call in front of it. Only
  // one step is peeled off: for `require("m").f.g` the remaining value is still a member
  // expression, so no specifier is found and nothing is bound.
  if (is_kind(value, k.member_expression)) {
    const TSNode property = ts_node_child_by_field_id(value, k.field_property);
    if (ts_node_is_null(property)) return;
    member = node_text(property, context.source);
    value = unwrap_expression(ts_node_child_by_field_id(value, k.field_object), k);
  }
  const std::optional<std::string_view> specifier = required_specifier(value, context);
  if (!specifier) return;
  const std::string module = module_of(*specifier, context);
  // For `const {a} = require("m").f`, with the specifier resolving to `m`, this is `m.f`, and `a`
  // is then bound to `m.f.a`. `const x = require("m")` binds `x` to `m` itself.
  const std::string bound = member ? member_of(module, *member) : module;
  if (is_kind(name, k.identifier)) {
    add_binding(bindings, node_text(name, context.source), bound);
    return;
  }
  // Each destructured property names a member of what the call returns.
  bind_destructured(name, bound, context, bindings);
}

void destructured_bindings(TSNode declarator, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  const TSNode pattern = ts_node_child_by_field_id(declarator, k.field_name);
  const TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  if (ts_node_is_null(pattern) || ts_node_is_null(value) || !is_kind(pattern, k.object_pattern)) return;
  const TSNode source = unwrap_expression(value, k);
  if (!is_kind(source, k.identifier)) return;
  // The source has to be bound already. After `import * as ns` from module `m`, `const {f, g: h} =
  // ns` binds `f` to `m.f` and `h` to `m.g`; a source without a binding, such as an ordinary local
  // object, adds nothing.
  const NameBinding* bound = find_binding(bindings, node_text(source, context.source));
  if (bound == nullptr) return;
  const std::string target = bound->target;  // the vector grows below
  bind_destructured(pattern, target, context, bindings);
}


// Binds constants that hold a function made by another function to that maker: in module `app`,
// `const run = make(1)` binds `run` to `app.make` if `make` returns a function. All makers are
// collected before any call is looked at, because a call may stand above the declaration of its
// maker.
void made_function_bindings(TSNode root, const TsContext& context, std::vector<NameBinding>& bindings) {
  const TsSymbols& k = context.k;
  // The top-level statements, an exported declaration standing for its export statement.
  std::vector<TSNode> statements;
  for_each_child(root, [&](TSNode child) {
    // An export without a declaration, such as `export {a}`, turns `child` into a null node, which
    // the next line drops.
    if (is_kind(child, k.export_statement)) child = ts_node_child_by_field_id(child, k.field_declaration);
    if (!ts_node_is_null(child)) statements.push_back(child);
  });
  // A node's child by field with expression wrappers removed, or a null node.
  const auto field = [&](TSNode node, TSFieldId id) {
    const TSNode child = ts_node_child_by_field_id(node, id);
    return ts_node_is_null(child) ? child : unwrap_expression(child, k);
  };
  // Calls `visit(name, value)` for each `const` declarator of the statements that binds a plain name.
  const auto for_each_constant = [&](auto&& visit) {
    for (const TSNode statement : statements) {
      // A `const` cannot be assigned again, so its name keeps standing for the value read here.
      // `let` has the same node kind and is told apart by the text of the first child; the count
      // check makes sure there is one.
      if (!is_kind(statement, k.lexical_declaration) || ts_node_child_count(statement) == 0 ||
          node_text(ts_node_child(statement, 0), context.source) != "const") {
        continue;
      }
      for_each_child(statement, [&](TSNode declarator) {
        if (!is_kind(declarator, k.variable_declarator)) return;
        const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
        const TSNode value = field(declarator, k.field_value);
        if (ts_node_is_null(name) || ts_node_is_null(value) || !is_kind(name, k.identifier)) return;
        visit(node_text(name, context.source), value);
      });
    }
  };
  hashing::FlatHashSet<std::string_view> makers;
  for (const TSNode statement : statements) {
    if (is_kind(statement, k.function_declaration) && !ts_node_is_null(returned_function(statement, k))) {
      makers.insert(typescript_node_name(statement, context));
    }
  }
  for_each_constant([&](std::string_view name, TSNode value) {
    // A constant holding a function counts like a declaration: `const make = () => () => 1` makes
    // `make` a maker.
    if (is_function_value(value, k) && !ts_node_is_null(returned_function(value, k))) makers.insert(name);
  });
  if (makers.empty()) return;
  for_each_constant([&](std::string_view name, TSNode value) {
    if (!is_kind(value, k.call_expression)) return;
    const TSNode callee = field(value, k.field_function);
    // Only a direct call by name is followed. In `lib.make()` the callee is a member expression
    // and in `make()()` it is another call, so neither is bound.
    if (ts_node_is_null(callee) || !is_kind(callee, k.identifier)) return;
    const std::string_view maker = node_text(callee, context.source);
    if (makers.contains(maker)) add_binding(bindings, name, member_of(context.module, maker));
  });
}

}  // namespace vantrel::ingest::typescript
