/*
 * Turns the declarations of a parsed PHP file into records appended to the ParseResult that
 * PhpWalk holds. walk_php_node picks a handler by node kind; namespace blocks lead back into it
 * with a longer namespace, while types hand their qualified name to php_function_info as the owner
 * of their methods. Imports join the file's list as the walk meets them, and class names are
 * qualified against the list as it stands at that moment, so source order matters. A declaration
 * without a name node yields no record.
 */
#include "parsers/php/php_walk.hpp"

#include <utility>
#include <vector>

#include "parsers/php/php_calls.hpp"
#include "parsers/php/php_receivers.hpp"
#include "parsers/shared/direct_methods.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/signature_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::php {
namespace {

constexpr std::size_t kPreviewChars = 100;

// prefix + separator + name, or the name alone under an empty prefix.
std::string joined(std::string_view prefix, std::string_view separator, std::string_view name) {
  std::string text;
  // The separator goes with the prefix, so a class `User` of the global namespace becomes `User`
  // and not `\User`, while under `App` it becomes `App\User`.
  if (!prefix.empty()) text.append(prefix).append(separator);
  text.append(name);
  return text;
}


TSNode field(TSNode node, TSFieldId id) { return ts_node_child_by_field_id(node, id); }

std::string text_of(TSNode node, std::string_view source) { return std::string(node_text(node, source)); }

// The attributes written before a declaration, each as its name directly followed by its argument list.
std::vector<std::string> decorators_of(const PhpSymbols& k, TSNode node, std::string_view source) {
  std::vector<std::string> decorators;
  const TSNode list = field(node, k.field_attributes);
  if (ts_node_is_null(list)) return decorators;
  for_each_child(list, [&](TSNode group) {
    if (!is_kind(group, k.attribute_group)) return;
    for_each_named_child(group, [&](TSNode attribute) {
      if (!is_kind(attribute, k.attribute)) return;
      // The callback answers true to go on and false to stop, so the first child that writes a
      // class name wins; without one the node stays null and the attribute is skipped.
      const TSNode name = [&] {
        TSNode found{};
        for_each_child(attribute, [&](TSNode child) {
          if (!k.is_class_name(ts_node_symbol(child))) return true;
          found = child;
          return false;
        });
        return found;
      }();
      if (ts_node_is_null(name)) return;
      std::string decorator = text_of(name, source);
      // An attribute keeps its argument list under the `parameters` field: `#[Route('/x')]` gives
      // `Route('/x')`, and `#[Pure]`, which has none, gives `Pure`.
      const TSNode arguments = field(attribute, k.field_parameters);
      if (!ts_node_is_null(arguments)) decorator.append(node_text(arguments, source));
      decorators.push_back(std::move(decorator));
    });
  });
  return decorators;
}

// Keeps the base both as written and as resolved: under `use Lib\Node;`, `extends Node\Expr`
// stores the target `Node\Expr` and the generic target `Lib\Node\Expr`.
void add_relation(ParseResult& result, std::string_view type_name, std::string_view kind, std::string_view target,
                  std::string qualified_target) {
  TypeRelation relation;
  relation.type_name = std::string(type_name);
  relation.kind = std::string(kind);
  relation.target = std::string(target);
  // Methods are owned by qualified class names, so the call index reads the base by the class it resolves to.
  relation.generic_target = std::move(qualified_target);
  result.type_relations.push_back(std::move(relation));
}

void interface_info(PhpWalk& walk, TSNode node, std::string_view namespace_name) {
  const PhpSymbols& k = walk.k;
  const TSNode name = field(node, k.field_name);
  if (ts_node_is_null(name)) return;
  ParsedInterface record;
  record.name = text_of(name, walk.source);
  record.qualified_name = joined(namespace_name, "\\", record.name);
  record.kind = "interface";
  record.visibility = std::string(php_visibility(k, node, walk.source));
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  // Copied before the record is moved into the result, because the methods below still need the
  // name as their owner.
  const std::string owner = record.qualified_name;
  walk.result.interfaces.push_back(std::move(record));
  const TSNode body = field(node, k.field_body);
  if (ts_node_is_null(body)) return;
  for_each_named_child(body, [&](TSNode member) {
    if (is_kind(member, k.method_declaration)) php_function_info(walk, member, namespace_name, owner, true);
  });
}

void use_declaration(PhpWalk& walk, TSNode node) {
  const PhpSymbols& k = walk.k;
  std::vector<std::string>& imports = walk.file.imports;
  const TSNode group = field(node, k.field_body);
  // Only the group form has a body. `use A\B, C\D;` takes this branch and adds `A\B` and `C\D`,
  // each name being complete in itself.
  if (ts_node_is_null(group)) {
    for_each_named_child(node, [&](TSNode child) {
      if (is_kind(child, k.namespace_use_clause)) {
        if (auto name = php_use_clause_name(k, child, walk.source)) imports.emplace_back(*name);
      } else if (is_kind(child, k.namespace_name) || is_kind(child, k.qualified_name) || is_kind(child, k.name)) {
        const std::string_view text = node_text(child, walk.source);
        if (!text.empty()) imports.emplace_back(text);
      }
    });
    return;
  }
  std::string_view prefix;
  // In the group form the shared prefix is a child of the declaration and the clauses hold only
  // the rest: `use App\{User, Billing\Plan};` adds `App\User` and `App\Billing\Plan`. Trailing
  // backslashes are cut from the prefix because joined puts in its own.
  const TSNode prefix_node = first_child_of(node, k.namespace_name);
  if (!ts_node_is_null(prefix_node)) prefix = node_text(prefix_node, walk.source);
  while (prefix.ends_with('\\')) prefix.remove_suffix(1);
  for_each_child(group, [&](TSNode clause) {
    if (!is_kind(clause, k.namespace_use_clause)) return;
    if (auto name = php_use_clause_name(k, clause, walk.source)) imports.push_back(joined(prefix, "\\", *name));
  });
}

void namespace_block(PhpWalk& walk, TSNode node, std::string_view namespace_name) {
  const TSNode body = field(node, walk.k.field_body);
  if (ts_node_is_null(body)) return;  // the semicolon form: the parse entry already chose the file's namespace
  const TSNode name = field(node, walk.k.field_name);
  const std::string_view own = ts_node_is_null(name) ? std::string_view{} : node_text(name, walk.source);
  // A block without a name keeps the namespace it stands in. The result is a local string that
  // must outlive the walk of the body, which receives it as a view.
  const std::string inner = own.empty() ? std::string(namespace_name) : joined(namespace_name, "\\", own);
  // A block whose level is not entered is skipped with all it contains, which bounds the recursion
  // between this function and walk_php_node.
  const OpenNesting level(walk.nesting, node);
  if (level.entered()) walk_php_node(walk, body, inner);
}

}  // namespace

void walk_php_node(PhpWalk& walk, TSNode node, std::string_view namespace_name) {
  const PhpSymbols& k = walk.k;
  for_each_named_child(node, [&](TSNode child) {
    // The kinds are ids read from the grammar at run time, not compile-time constants, so they
    // cannot be the labels of a switch.
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.class_declaration) {
      php_class_info(walk, child, namespace_name, "class");
    } else if (kind == k.trait_declaration) {
      php_class_info(walk, child, namespace_name, "trait");
    } else if (kind == k.const_declaration) {
      php_constant_info(walk, child, namespace_name, {});
    } else if (kind == k.function_definition) {
      php_function_info(walk, child, namespace_name, {}, false);
    } else if (kind == k.namespace_definition) {
      namespace_block(walk, child, namespace_name);
    } else if (kind == k.interface_declaration) {
      interface_info(walk, child, namespace_name);
    } else if (kind == k.namespace_use_declaration) {
      use_declaration(walk, child);
    }
  });
}

void php_class_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view kind) {
  const PhpSymbols& k = walk.k;
  const TSNode name = field(node, k.field_name);
  if (ts_node_is_null(name)) return;
  ParsedClass record;
  record.name = text_of(name, walk.source);
  record.qualified_name = joined(namespace_name, "\\", record.name);
  record.kind = std::string(kind);
  record.visibility = std::string(php_visibility(k, node, walk.source));
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  // The relations, properties and members below all refer to the class by this name, so it is
  // copied before the record is moved away.
  const std::string qualified = record.qualified_name;
  walk.result.classes.push_back(std::move(record));

  bool derived = false;
  for_each_named_child(node, [&](TSNode clause) {
    const bool implements = is_kind(clause, k.class_interface_clause);
    if (!implements && !is_kind(clause, k.base_clause)) return;
    // Only an `extends` clause sets this. `class A extends B implements C, D` adds three relations
    // and is derived; `class A implements C` adds one and is not.
    derived = derived || !implements;
    for_each_named_child(clause, [&](TSNode target) {
      if (k.is_class_name(ts_node_symbol(target))) {
        const std::string_view written = node_text(target, walk.source);
        add_relation(walk.result, qualified, implements ? "implements" : "extends", written,
                     php_qualified_class_name(written, namespace_name, walk.file.imports));
      }
    });
  });

  const TSNode body = field(node, k.field_body);
  if (ts_node_is_null(body)) return;
  // Marks where this class's methods will start in the shared function list. It has to be read
  // before the member loop appends them, as add_direct_methods_relation takes it to tell them from
  // functions recorded earlier.
  const std::size_t first_function = walk.result.functions.size();
  // Gathered from the whole body before any method is read, since a method may use a property that
  // is declared, or promoted by the constructor, further down.
  const auto property_classes = php_property_classes(k, body, walk.source, namespace_name, walk.file.imports);
  for (const auto& [property, class_name] : property_classes) {
    // Each is written `$this->name`: the class's own calls read it so; another's read it by the class's name.
    walk.file.declared_properties.push_back(
        DeclaredProperty{std::string(qualified), property.substr(std::string_view("$this->").size()), class_name});
  }
  for_each_named_child(body, [&](TSNode member) {
    if (is_kind(member, k.const_declaration)) {
      php_constant_info(walk, member, namespace_name, qualified);
    } else if (is_kind(member, k.method_declaration)) {
      php_function_info(walk, member, namespace_name, qualified, true, property_classes, derived);
    }
  });
  add_direct_methods_relation(walk.result, qualified, "\\", first_function);
}

void php_function_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view owner,
                       bool is_method, std::span<const std::pair<std::string, std::string>> property_classes,
                       bool derived) {
  const PhpSymbols& k = walk.k;
  const TSNode name = field(node, k.field_name);
  if (ts_node_is_null(name)) return;
  ParsedFunction record;
  record.name = text_of(name, walk.source);
  // The owner is already qualified, so `save` in `App\User` becomes `App\User\save`.
  record.qualified_name = joined(owner, "\\", record.name);
  record.visibility = std::string(php_visibility(k, node, walk.source));
  // The compound statement is the body, so the signature is the text ahead of it; an abstract or
  // interface method has no such child.
  record.signature = text_before_body(node, walk.source, [&](TSNode child) {
    return is_kind(child, k.compound_statement);
  });
  const TSNode return_type = field(node, k.field_return_type);
  if (!ts_node_is_null(return_type)) record.return_type = text_of(return_type, walk.source);
  // Parameters and properties can share one list because their keys differ in form: `$repo` for a
  // parameter, `$this->repo` for a property.
  auto receiver_classes = php_parameter_classes(k, node, walk.source, namespace_name, walk.file.imports);
  receiver_classes.insert(receiver_classes.end(), property_classes.begin(), property_classes.end());
  // Kept apart from the receiver classes because each entry holds only for its own byte range, not
  // for the whole function.
  const auto documented_locals = php_documented_locals(k, node, walk.source, namespace_name, walk.file.imports);
  // The last argument names the declaring class only when it extends another; otherwise it is an
  // empty view.
  collect_php_calls(k, node, walk.source, record.calls, namespace_name, walk.file.imports, receiver_classes,
                    documented_locals, derived ? owner : std::string_view{});
  record.decorators = decorators_of(k, node, walk.source);
  record.is_method = is_method;
  if (!ts_node_is_null(first_child_of(node, k.static_modifier))) record.extra.set_flag("is_static", true);
  record.file_path = std::string(walk.file_path);
  record.line_number = start_line_of(node);
  record.end_line = last_line_of(node);
  walk.result.functions.push_back(std::move(record));
}

void php_constant_info(PhpWalk& walk, TSNode node, std::string_view namespace_name, std::string_view owner) {
  const PhpSymbols& k = walk.k;
  const std::string_view visibility = php_visibility(k, node, walk.source);
  const TSNode type = field(node, k.field_type);
  // `const A = 1, B = 2;` gives two records, which share the visibility, type and line number of
  // the declaration.
  for_each_child(node, [&](TSNode element) {
    if (!is_kind(element, k.const_element)) return;
    // The first name is the constant's own; in `const A = B;` the value is a name too.
    const TSNode name = first_child_of(element, k.name);
    if (ts_node_is_null(name)) return;
    ParsedConstant record;
    record.name = text_of(name, walk.source);
    // A class constant is joined with `::`, as in `App\User::LIMIT`, and one at namespace level
    // with a backslash, as in `App\LIMIT`.
    record.qualified_name =
        owner.empty() ? joined(namespace_name, "\\", record.name) : joined(owner, "::", record.name);
    record.kind = "constant";
    record.visibility = std::string(visibility);
    if (!ts_node_is_null(type)) record.type_annotation = text_of(type, walk.source);
    // The preview is cut from the whole element, so it begins with the name, as in `LIMIT = 5`.
    // The limit counts characters, not bytes.
    record.value_preview = std::string(utf8_first_chars(node_text(element, walk.source), kPreviewChars));
    record.file_path = std::string(walk.file_path);
    record.line_number = start_line_of(node);
    walk.result.constants.push_back(std::move(record));
  });
}

std::optional<std::string_view> php_use_clause_name(const PhpSymbols& k, TSNode clause, std::string_view source) {
  const TSNode alias = ts_node_child_by_field_id(clause, k.field_alias);
  std::optional<std::string_view> name;
  for_each_child(clause, [&](TSNode child) {
    // The alias can be a name node like the import itself, so it is told apart by node identity:
    // `use A\B as C` gives `A\B`.
    if (!ts_node_is_named(child) || (!ts_node_is_null(alias) && ts_node_eq(child, alias))) return true;
    if (!is_kind(child, k.name) && !is_kind(child, k.namespace_name) && !is_kind(child, k.qualified_name)) {
      return true;
    }
    name = node_text(child, source);
    return false;
  });
  // Error recovery in tree-sitter can insert a missing node of zero width, whose text is empty;
  // that counts as no name.
  if (name && name->empty()) return std::nullopt;
  return name;
}

std::string_view php_visibility(const PhpSymbols& k, TSNode node, std::string_view source) {
  const TSNode modifier = first_child_of(node, k.visibility_modifier);
  // The view points either into the source or at a string literal, so a caller that keeps it
  // beyond the source's lifetime must copy it.
  return ts_node_is_null(modifier) ? std::string_view("public") : node_text(modifier, source);
}

}  // namespace vantrel::ingest::php
