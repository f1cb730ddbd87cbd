/*
 * Turns the top-level nodes of a TypeScript or JavaScript file into records.
 * `walk_typescript_node` picks a handler by node kind; handlers append declarations to the
 * ParseResult, and imports, exports and bindings to the ParsedFile. `walk_export` calls back into
 * the dispatcher for the declaration it wraps. Handlers that record a function themselves first
 * collect its nested declarations, then build its own record with those nodes skipped, and append
 * it before the nested ones. Assignments to members or prototypes are matched against
 * `context.object_names` and `context.type_names`, which must be filled before the walk.
 */
#include "parsers/typescript/typescript_walk.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/typescript/typescript_bindings.hpp"
#include "parsers/typescript/typescript_class_info.hpp"
#include "parsers/typescript/typescript_declarations.hpp"
#include "parsers/typescript/typescript_function_info.hpp"
#include "parsers/typescript/typescript_object_members.hpp"
#include "parsers/typescript/typescript_readers.hpp"

namespace vantrel::ingest::typescript {
namespace {

constexpr std::size_t kPreviewChars = 100;

std::string preview(TSNode node, const TsContext& context) {
  // The limit counts characters and not bytes, so a cut does not fall inside a multi-byte UTF-8
  // sequence.
  return std::string(utf8_first_chars(node_text(node, context.source), kPreviewChars));
}

// Joins module and name with a dot: module `app.util` and name `Mode` give `app.util.Mode`. The 1
// in the reservation is that dot.
std::string qualified(const TsContext& context, std::string_view name) {
  std::string text;
  text.reserve(context.module.size() + 1 + name.size());
  text.append(context.module).append(".").append(name);
  return text;
}

void walk_import(TSNode node, TsContext& context, ParsedFile& file) {
  // Also called for exports, so `export { a } from './m'` counts as an import of `./m`, while an
  // export without a source adds nothing.
  if (std::optional<std::string> source = import_source(node, context)) file.imports.push_back(std::move(*source));
}

void walk_require_bindings(TSNode declaration, const TsContext& context, ParsedFile& file) {
  for_each_child(declaration, [&](TSNode declarator) {
    if (!is_kind(declarator, context.k.variable_declarator)) return;
    // Both readers see the same declarator and append to the same list; whatever shape a reader
    // does not handle is its own matter to pass over.
    require_bindings(declarator, context, file.bindings);
    destructured_bindings(declarator, context, file.bindings);
  });
}

// Handles declarations as well as the named function expression of a default export. The record is
// appended even when the definition cannot be entered; `nested` and `skip` are then empty.
void walk_function(TSNode node, TsContext& context, ParseResult& result) {
  const std::string name(typescript_node_name(node, context));
  std::vector<ParsedFunction> nested;
  NodeIds skip;
  // The guard lives for this `if` alone, so the definition is closed again before the function's
  // own record is built.
  if (const OpenDefinition open(context, node); open.entered()) {
    // Collects the inner declarations into `nested`, scoped under this function's name at depth 1,
    // and returns their node ids. Those ids keep calls made inside them from being counted as this
    // function's.
    skip = nested_declarations(node, context, std::vector<std::string>{name}, 1, nested);
  }
  result.functions.push_back(typescript_function_info(node, context, false, std::nullopt, skip));
  // The enclosing function goes in first and its nested ones follow; their strings are moved, so
  // `nested` is spent afterwards.
  result.functions.insert(result.functions.end(), std::make_move_iterator(nested.begin()),
                          std::make_move_iterator(nested.end()));
}

void walk_enum(TSNode node, TsContext& context, ParseResult& result) {
  const TsSymbols& k = context.k;
  ParsedEnum record;
  record.name = std::string(typescript_node_name(node, context));
  record.qualified_name = qualified(context, record.name);
  record.visibility = std::string(typescript_visibility(node, context));
  record.file_path = std::string(context.file_path);
  record.docstring = jsdoc_docstring(node, context);
  // Tree-sitter rows start at 0 and the records count lines from 1, hence the addition here and
  // wherever a line number is set.
  record.end_line = ts_node_end_point(node).row + 1;
  record.line_number = ts_node_start_point(node).row + 1;
  TSNode body = typescript_body(node, k);
  // `typescript_body` looks for class bodies and statement blocks, so an `enum_body` has to be
  // found by this second search.
  if (ts_node_is_null(body)) body = first_child_of(node, k.enum_body);
  if (!ts_node_is_null(body)) {
    for_each_child(body, [&](TSNode member) {
      const TSSymbol kind = ts_node_symbol(member);
      if (kind == k.identifier) {
        record.variants.emplace_back(node_text(member, context.source));
      } else if (kind == k.property_identifier || kind == k.enum_assignment) {
        const std::string_view text = node_text(member, context.source);
        // Keeps what stands before the first `=`: `Red = 1` is cut to `Red ` and trimmed to `Red`.
        // Without an `=`, `find` gives npos and `substr` keeps the whole text.
        record.variants.emplace_back(trim_unicode_space(text.substr(0, text.find('='))));
      }
    });
  }
  result.enums.push_back(std::move(record));
}

// The aliased type: the first "type_annotation" child, else the first child after the "=" token.
TSNode aliased_type(TSNode node, const TsSymbols& k) {
  TSNode found = first_child_of(node, k.type_annotation);
  if (!ts_node_is_null(found)) return found;
  bool after_equals = false;
  // In `type Id<T = string> = T[]` the default's `=` lies inside the type parameters and is not a
  // direct child, so the first `=` seen here is the alias's own. The child after it ends the scan.
  for_each_child(node, [&](TSNode child) {
    const bool is_equals = !ts_node_is_named(child) && is_kind(child, k.equals);
    if (after_equals && !is_equals) {
      found = child;
      return false;
    }
    after_equals = is_equals;
    return true;
  });
  return found;
}

void walk_type_alias(TSNode node, TsContext& context, ParseResult& result) {
  ParsedConstant record;
  record.name = std::string(typescript_node_name(node, context));
  record.qualified_name = qualified(context, record.name);
  // Type aliases share the constants list, and this kind tells them apart from the "constant"
  // records of `walk_declarators`.
  record.kind = "type_alias";
  record.visibility = std::string(typescript_visibility(node, context));
  record.file_path = std::string(context.file_path);
  // The preview stays unset when no type is found, as in a declaration still being typed; the
  // alias is recorded all the same.
  if (const TSNode type = aliased_type(node, context.k); !ts_node_is_null(type)) {
    record.value_preview = preview(type, context);
  }
  record.line_number = ts_node_start_point(node).row + 1;
  result.constants.push_back(std::move(record));
}

// The functions of an object literal bound to a plain name, named within that name's scope; the declarations
// already recorded inside it are not the members' calls.
void walk_bound_object(TSNode declarator, TSNode name, const NodeIds& recorded, TsContext& context,
                       ParseResult& result) {
  const TsSymbols& k = context.k;
  const TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
  // A destructuring pattern has no single name to scope members under, and a declaration without a
  // value has no members.
  if (!is_kind(name, k.identifier) || ts_node_is_null(value)) return;
  const TSNode object = unwrap_expression(value, k);
  if (!is_kind(object, k.object)) return;
  // For `const api = { get() {} }` the scope list is `api`, which places `get` under it.
  // `recorded` carries the nodes that the declarator pass has already turned into records.
  object_member_functions(object, context, {std::string(node_text(name, context.source))}, recorded, result.functions);
}

// What the left side of a top-level assignment writes of the module's CommonJS exports: the whole object
// (`module.exports`), one export (`exports.f`, `module.exports.f`, its name), or nothing of them.
struct ExportTarget {
  bool whole = false;
  // A view of the source text, left empty when `whole` is set. Copy it before storing it in a
  // record.
  std::string_view name;
};

std::optional<ExportTarget> export_target(TSNode left, const TsContext& context) {
  const TsSymbols& k = context.k;
  // True for exactly `module.exports`. It is used twice: on the full left side, and on the object
  // part of a longer one such as `module.exports.f`.
  const auto is_module_exports = [&](TSNode node) {
    if (!is_kind(node, k.member_expression)) return false;
    const TSNode object = ts_node_child_by_field_id(node, k.field_object);
    const TSNode property = ts_node_child_by_field_id(node, k.field_property);
    return !ts_node_is_null(object) && !ts_node_is_null(property) && is_kind(object, k.identifier) &&
           node_text(object, context.source) == "module" && node_text(property, context.source) == "exports";
  };
  if (is_module_exports(left)) return ExportTarget{true, {}};
  if (!is_kind(left, k.member_expression)) return std::nullopt;
  const TSNode object = ts_node_child_by_field_id(left, k.field_object);
  const TSNode property = ts_node_child_by_field_id(left, k.field_property);
  // A key must be a plain property name. A private name such as `#f` is another kind, and
  // `exports['f']` is not a member expression, so neither gives a target.
  if (ts_node_is_null(object) || ts_node_is_null(property) || !is_kind(property, k.property_identifier)) {
    return std::nullopt;
  }
  // `exports.f` passes by its identifier and `module.exports.f` by its object being
  // `module.exports`; both yield the name `f`. For `other.f` neither test holds.
  const bool exports = (is_kind(object, k.identifier) && node_text(object, context.source) == "exports") ||
                       is_module_exports(object);
  if (!exports) return std::nullopt;
  return ExportTarget{false, node_text(property, context.source)};
}

// `key = function ...` on a top-level object the file declares (`app.handle = function handle() {}`): the
// function is a member of that object, named `<name>.<key>` as a member its literal writes would be.
void walk_object_member_assignment(TSNode left, TSNode value, TsContext& context, ParseResult& result) {
  const TsSymbols& k = context.k;
  // `value` must already be unwrapped by the caller, because a function still in parentheses would
  // fail this kind test.
  if (ts_node_is_null(left) || !is_kind(left, k.member_expression) || !is_function_value(value, k)) return;
  const TSNode object = ts_node_child_by_field_id(left, k.field_object);
  const TSNode property = ts_node_child_by_field_id(left, k.field_property);
  if (ts_node_is_null(object) || ts_node_is_null(property) || !is_kind(object, k.identifier) ||
      !is_kind(property, k.property_identifier)) {
    return;
  }
  const std::string_view object_name = node_text(object, context.source);
  // Restricts the records to objects listed for this file. An assignment to a member of an
  // imported object is dropped, since the object belongs to another module.
  if (std::find(context.object_names.begin(), context.object_names.end(), object_name) == context.object_names.end()) {
    return;
  }
  const std::string name(node_text(property, context.source));
  const std::vector<std::string> scopes{std::string(object_name)};
  std::vector<ParsedFunction> nested;
  NodeIds skip;
  if (const OpenDefinition open(context, value); open.entered()) {
    // For `app.handle = function () {}` inner declarations are scoped under `app`, `handle`, which
    // is depth 2. The function itself, recorded below, has the single scope `app` at depth 1.
    skip = nested_declarations(value, context, std::vector<std::string>{scopes.front(), name}, 2, nested);
  }
  result.functions.push_back(scoped_function_info(value, context, scopes, 1, name, skip));
  result.functions.insert(result.functions.end(), std::make_move_iterator(nested.begin()),
                          std::make_move_iterator(nested.end()));
}

// `Type.prototype.key = function ...` on a function or class the file declares at its top level
// (`View.prototype.render = function render() {}`): the function is a method of that type, named
// `<module>.<Type>.<key>` as a class body's method would be, with `this` the type's value. False when the
// assignment is of another shape.
bool walk_prototype_assignment(TSNode left, TSNode value, TsContext& context, ParseResult& result) {
  const TsSymbols& k = context.k;
  if (ts_node_is_null(left) || !is_kind(left, k.member_expression) || !is_function_value(value, k)) return false;
  const TSNode prototype = ts_node_child_by_field_id(left, k.field_object);
  const TSNode property = ts_node_child_by_field_id(left, k.field_property);
  // Checks the outer half of `View.prototype.render`: the key is `render` and what precedes it is
  // again a member expression. The inner half, `View` and `prototype`, is checked next.
  if (ts_node_is_null(prototype) || ts_node_is_null(property) || !is_kind(prototype, k.member_expression) ||
      !is_kind(property, k.property_identifier)) {
    return false;
  }
  const TSNode type = ts_node_child_by_field_id(prototype, k.field_object);
  const TSNode marker = ts_node_child_by_field_id(prototype, k.field_property);
  if (ts_node_is_null(type) || ts_node_is_null(marker) || !is_kind(type, k.identifier) ||
      node_text(marker, context.source) != "prototype") {
    return false;
  }
  const std::string_view type_name = node_text(type, context.source);
  // Unlisted types are refused, so extending a built-in such as `Array.prototype.last` does not
  // create a method of a type that the file does not declare.
  if (std::find(context.type_names.begin(), context.type_names.end(), type_name) == context.type_names.end()) {
    return false;
  }
  const std::string name(node_text(property, context.source));
  std::vector<ParsedFunction> nested;
  NodeIds skip;
  if (const OpenDefinition open(context, value); open.entered()) {
    skip = nested_declarations(value, context, std::vector<std::string>{std::string(type_name), name}, 2, nested);
  }
  // Unlike in `walk_function`, the method flag is true and the owning type is given, so the record
  // is built as a method of that type.
  ParsedFunction method = typescript_function_info(value, context, true, type_name, skip);
  // The key names the method, not the function expression: `View.prototype.render = function
  // draw() {}` is recorded as `render`. An anonymous function gets its name here too.
  method.name = name;
  method.qualified_name.assign(context.module).append(".").append(type_name).append(".").append(name);
  // Worked out again because it depends on the name, which has just been replaced: calls are now
  // compared with the key.
  method.is_recursive = std::any_of(method.calls.begin(), method.calls.end(),
                                    [&name](const CallSite& call) { return call.target == name; });
  result.functions.push_back(std::move(method));
  result.functions.insert(result.functions.end(), std::make_move_iterator(nested.begin()),
                          std::make_move_iterator(nested.end()));
  // Tells the caller that the assignment is dealt with, so it is not also tried as an object
  // member.
  return true;
}

// A top-level CommonJS export written as an assignment: a function assigned to `exports.f` or
// `module.exports.f` is the module's function `f`, as `export function f` would be, and the functions of an
// object literal assigned to `module.exports` are the module's functions of their keys (`require('./m').f`
// names them). Chained assignments (`exports = module.exports = {...}`) write every target they name.
void walk_commonjs_export(TSNode statement, TsContext& context, ParseResult& result, ParsedFile& file) {
  const TsSymbols& k = context.k;
  // An expression statement is expected to hold one expression; anything with more named children,
  // including a comment, is passed over.
  if (ts_node_named_child_count(statement) != 1) return;
  TSNode value = ts_node_named_child(statement, 0);
  if (!is_kind(value, k.assignment_expression)) return;
  std::optional<ExportTarget> target;
  // Walks down the right sides until the value is no longer an assignment. For `exports =
  // module.exports = {}` the first left side gives no target, the second gives the whole object,
  // and the loop ends on the literal.
  while (is_kind(value, k.assignment_expression)) {
    const TSNode left = ts_node_child_by_field_id(value, k.field_left);
    if (std::optional<ExportTarget> written = ts_node_is_null(left) ? std::nullopt : export_target(left, context);
        written && !target) {
      // The leftmost export target is kept: `exports.a = exports.b = function () {}` is recorded
      // under `a`. Later targets are still stepped over to reach the value.
      target = written;
    }
    value = ts_node_child_by_field_id(value, k.field_right);
    if (ts_node_is_null(value)) return;
  }
  value = unwrap_expression(value, k);
  if (!target) {
    // Only the outermost target names where the function lives: `a.f = b.g = function` is written once.
    const TSNode assignment = ts_node_named_child(statement, 0);
    // `value` is the end of the chain but `left` comes from its first assignment, so in `a.f = b.g
    // = function () {}` the function goes with `a.f`.
    const TSNode left = ts_node_child_by_field_id(assignment, k.field_left);
    // The two shapes exclude each other: a prototype method needs a member expression before the
    // key, an object member a plain identifier.
    if (!walk_prototype_assignment(left, value, context, result)) {
      walk_object_member_assignment(left, value, context, result);
    }
    return;
  }
  if (target->whole && is_kind(value, k.object)) {
    // With no scope names the functions of the literal stand directly in the module, and `{ run()
    // {} }` gives a module function `run`.
    object_member_functions(value, context, {}, {}, result.functions);
    for_each_child(value, [&](TSNode member) {
      // Each kind of member keeps its key in another place: a pair under `key`, a method under
      // `name`, and a shorthand `{ run }` is its own key. Spreads leave the node null.
      TSNode key{};
      if (is_kind(member, k.pair)) key = ts_node_child_by_field_id(member, k.field_key);
      if (is_kind(member, k.method_definition)) key = ts_node_child_by_field_id(member, k.field_name);
      if (is_kind(member, k.shorthand_property_identifier)) key = member;
      // String, number and computed keys are not exported names here. `{ run, stop() {}, 'x-y': 1
      // }` exports `run` and `stop`.
      if (!ts_node_is_null(key) && (is_kind(key, k.property_identifier) || is_kind(key, k.shorthand_property_identifier))) {
        file.exports.emplace_back(node_text(key, context.source));
      }
    });
  } else if (!target->whole && is_function_value(value, k)) {
    const std::string name(target->name);
    std::vector<ParsedFunction> nested;
    NodeIds skip;
    if (const OpenDefinition open(context, value); open.entered()) {
      skip = nested_declarations(value, context, std::vector<std::string>{name}, 1, nested);
    }
    // No scopes and depth 0 make it a module-level function, named by the export key even if the
    // expression has another name. Its inner declarations were collected one level down, under
    // that key.
    result.functions.push_back(scoped_function_info(value, context, {}, 0, name, skip));
    result.functions.insert(result.functions.end(), std::make_move_iterator(nested.begin()),
                            std::make_move_iterator(nested.end()));
    file.exports.push_back(name);
  }
}

// `records_constants` is false for `var`: a var statement at the top level contributes the functions it binds
// (the CommonJS and compiled-helper style `var f = function ...`), never constant records.
void walk_declarators(TSNode node, TsContext& context, ParseResult& result, bool records_constants) {
  const TsSymbols& k = context.k;
  // Asked of the whole declaration, since that is the node whose parent may be an export
  // statement; its declarators share the answer.
  const std::string_view visibility = typescript_visibility(node, context);
  for_each_child(node, [&](TSNode declarator) {
    if (!is_kind(declarator, k.variable_declarator)) return;
    NodeIds recorded;
    if (const OpenDefinition open(context, declarator); open.entered()) {
      // A true result means the declarator has been recorded as a declaration, so no constant is
      // added for it. Functions go straight into the result, while `recorded` gathers the ids of
      // nodes already dealt with.
      if (typescript_declarator(declarator, context, std::vector<std::string>{}, 0, {result.functions, recorded})) {
        return;
      }
    }
    const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
    if (ts_node_is_null(name)) return;
    // Runs before the `var` check, so the functions in `var api = { get() {} }` are recorded
    // although `api` itself gives no constant.
    walk_bound_object(declarator, name, recorded, context, result);
    if (!records_constants) return;
    ParsedConstant record;
    record.name = std::string(node_text(name, context.source));
    record.qualified_name = qualified(context, record.name);
    record.kind = "constant";
    record.visibility = std::string(visibility);
    record.file_path = std::string(context.file_path);
    if (const TSNode annotation = first_child_of(declarator, k.type_annotation); !ts_node_is_null(annotation)) {
      record.type_annotation = annotation_text(annotation, context);
    }
    if (const TSNode value = ts_node_child_by_field_id(declarator, k.field_value); !ts_node_is_null(value)) {
      record.value_preview = preview(value, context);
    }
    // Taken from the declarator, so in a declaration spread over several lines each constant gets
    // its own line.
    record.line_number = ts_node_start_point(declarator).row + 1;
    result.constants.push_back(std::move(record));
  });
}

void walk_namespace(TSNode node, TsContext& context, ParseResult& result) {
  // The ids of recorded nodes matter to an enclosing function's calls. A namespace gets no
  // function record here, so they are dropped.
  NodeIds discarded;
  typescript_declarations(node, context, std::vector<std::string>{}, 0, {result.functions, discarded});
}

void walk_export(TSNode node, TsContext& context, ParseResult& result, ParsedFile& file) {
  const TsSymbols& k = context.k;
  // The export is read for its source first, which covers re-exports; one without a source passes
  // through unchanged.
  walk_import(node, context, file);
  export_bindings(node, context, file.bindings);
  bool after_default = false;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // Saved before the flag is overwritten for the next child. In `export default {}` the token
    // `default` sets the flag and the object after it sees `default_value` as true.
    const bool default_value = after_default;
    after_default = !ts_node_is_named(child) && node_text(child, context.source) == "default";
    if (kind == k.export_clause) {
      for_each_child(child, [&](TSNode specifier) {
        if (!is_kind(specifier, k.export_specifier)) return;
        // The first identifier is the local name: `export { run as start }` records `run`, the
        // name the declaration in the file has.
        const TSNode local = first_child_of(specifier, k.identifier);
        if (!ts_node_is_null(local)) file.exports.emplace_back(node_text(local, context.source));
      });
    } else if (kind == k.function_declaration || kind == k.generator_function_declaration ||
               kind == k.class_declaration || kind == k.abstract_class_declaration ||
               kind == k.interface_declaration || kind == k.enum_declaration ||
               kind == k.type_alias_declaration || kind == k.internal_module) {
      // The child's parent is the export statement, so the visibility reader answers "export"
      // without being told.
      walk_typescript_node(child, context, result, file);
      const std::string_view name = typescript_node_name(child, context);
      // A declaration without a readable name is still walked but adds no export, so the marker
      // "unknown" does not get into the list.
      if (name != "unknown") file.exports.emplace_back(name);
    } else if (default_value && is_kind(unwrap_expression(child, k), k.object)) {
      // A default-exported object literal (a plugin's hooks): its functions are named under "default".
      object_member_functions(unwrap_expression(child, k), context, {"default"}, {}, result.functions);
    } else if (const TSNode function = default_value ? default_exported_function(child, k) : TSNode{};
               !ts_node_is_null(function)) {
      // A default export that is, or is guarded down to, a function its source names: that function.
      walk_function(function, context, result);
      // Needs no test for "unknown", because `default_exported_function` returns a function just
      // when it has a name.
      file.exports.emplace_back(typescript_node_name(function, context));
    } else if (kind == k.lexical_declaration || kind == k.variable_declaration) {
      // The walk records functions and constants; the loop after it adds the exported names, so
      // `export const a = 1, b = 2` exports both `a` and `b`.
      walk_typescript_node(child, context, result, file);
      for_each_child(child, [&](TSNode declarator) {
        if (!is_kind(declarator, k.variable_declarator)) return;
        const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
        if (!ts_node_is_null(name)) file.exports.emplace_back(node_text(name, context.source));
      });
    }
  });
}

}  // namespace

std::vector<std::string> top_level_type_names(TSNode root, const TsContext& context) {
  const TsSymbols& k = context.k;
  std::vector<std::string> names;
  for_each_child(root, [&](TSNode declaration) {
    // Functions count as types because a constructor function such as `function View() {}` can
    // carry methods on its prototype. Just the direct children of the root are looked at.
    if (is_kind(declaration, k.function_declaration) || is_kind(declaration, k.class_declaration)) {
      const TSNode name = ts_node_child_by_field_id(declaration, k.field_name);
      if (!ts_node_is_null(name)) names.emplace_back(node_text(name, context.source));
    }
  });
  return names;
}

std::vector<std::string> top_level_object_names(TSNode root, const TsContext& context) {
  const TsSymbols& k = context.k;
  std::vector<std::string> names;
  for_each_child(root, [&](TSNode declaration) {
    if (!is_kind(declaration, k.variable_declaration) && !is_kind(declaration, k.lexical_declaration)) return;
    for_each_child(declaration, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
      TSNode value = ts_node_child_by_field_id(declarator, k.field_value);
      if (ts_node_is_null(name) || !is_kind(name, k.identifier) || ts_node_is_null(value)) return;
      // `var app = exports = module.exports = {}`: the object is the last value of the chain.
      while (is_kind(value, k.assignment_expression)) {
        const TSNode left = ts_node_child_by_field_id(value, k.field_left);
        // Each link of the chain must write the exports: `exports` itself, `module.exports` or a
        // member of either. `var app = other = {}` stops at `other` and lists nothing.
        const bool exports = !ts_node_is_null(left) && ((is_kind(left, k.identifier) &&
                                                          node_text(left, context.source) == "exports") ||
                                                         export_target(left, context));
        if (!exports) return;
        value = ts_node_child_by_field_id(value, k.field_right);
        if (ts_node_is_null(value)) return;
      }
      value = unwrap_expression(value, k);
      bool object = is_kind(value, k.object);
      if (is_kind(value, k.call_expression)) {
        const TSNode callee = ts_node_child_by_field_id(value, k.field_function);
        // `Object.create(proto)` is the one call accepted as making an object. Results of other
        // calls are left out, since the syntax does not show what they are.
        object = !ts_node_is_null(callee) && node_text(callee, context.source) == "Object.create";
      }
      if (object) names.emplace_back(node_text(name, context.source));
    });
  });
  return names;
}

// Looks at the given node and leaves finding the top-level nodes to the caller. A kind without a
// branch is ignored, and kinds a grammar lacks hold kAbsentKind, so their branches do not match.
void walk_typescript_node(TSNode node, TsContext& context, ParseResult& result, ParsedFile& file) {
  const TsSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.import_statement) {
    // An import is kept twice: its module goes to `file.imports`, and the names it introduces go
    // to `file.bindings`.
    walk_import(node, context, file);
    import_bindings(node, context, file.bindings);
  } else if (kind == k.export_statement) {
    walk_export(node, context, result, file);
  } else if (kind == k.function_declaration || kind == k.generator_function_declaration) {
    walk_function(node, context, result);
  } else if (kind == k.class_declaration || kind == k.abstract_class_declaration) {
    // An abstract class is a class whose instances come from its subclasses: its concrete methods are called
    // through them and its name is what they extend, so it is recorded as any class is.
    typescript_class_info(node, context, result);
  } else if (kind == k.interface_declaration) {
    typescript_interface_info(node, context, result);
  } else if (kind == k.enum_declaration) {
    walk_enum(node, context, result);
  } else if (kind == k.type_alias_declaration) {
    walk_type_alias(node, context, result);
  } else if (kind == k.lexical_declaration) {
    walk_declarators(node, context, result, true);
    walk_require_bindings(node, context, file);
  } else if (kind == k.variable_declaration) {
    // The flag keeps `var` from producing constants; its functions and `require` bindings are read
    // just as for `let` and `const`.
    walk_declarators(node, context, result, false);
    walk_require_bindings(node, context, file);
  } else if (kind == k.module || kind == k.internal_module) {
    walk_namespace(node, context, result);
  } else if (kind == k.expression_statement) {
    walk_commonjs_export(node, context, result, file);
  }
}

}  // namespace vantrel::ingest::typescript
