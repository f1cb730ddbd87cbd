/*
 * Turns the class-like declarations and enums of a Dart tree into records appended to the result
 * that the shared context carries. For each type the order is fixed: its own record, its supertype
 * relations, then its body, whose methods and signatures go through dart_signature_function and
 * whose variables become fields. The count of functions taken just before the body walk marks
 * where the type's own functions begin, so nothing else may append to that list in between. The
 * Flutter labelling works on the finished lists and therefore has to run after the types and their
 * members have been added.
 */
#include "parsers/dart/dart_types.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "parsers/dart/dart_functions.hpp"
#include "parsers/dart/dart_syntax.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::dart {
namespace {

// The relation points to a string literal, so copying or moving a Supertype never leaves it
// dangling.
struct Supertype {
  std::string name;
  const char* relation;  // "extends" or "implements"
};

// Appends one entry per named child, in source order and without removing duplicates. A child
// whose text starts with `<`, such as a list of type arguments, reduces to an empty name and adds
// nothing.
void type_list_names(TSNode list, std::string_view source, const char* relation, std::vector<Supertype>& out) {
  for_each_child(list, [&](TSNode child) {
    if (!ts_node_is_named(child)) return;
    const std::string_view name = dart_base_type_name(node_text(child, source));
    if (!name.empty()) out.push_back(Supertype{std::string(name), relation});
  });
}

std::vector<Supertype> dart_supertypes(const DartSymbols& k, TSNode node, std::string_view source) {
  std::vector<Supertype> supertypes;
  const TSNode superclass = ts_node_child_by_field_id(node, k.field_superclass);
  if (!ts_node_is_null(superclass)) {
    for_each_child(superclass, [&](TSNode child) {
      if (!ts_node_is_named(child)) return;
      // A mixin clause can sit inside the superclass node. It must be taken apart here, or the
      // whole clause would be read as the name of one superclass.
      if (is_kind(child, k.mixins)) {
        type_list_names(child, source, "implements", supertypes);
        return;
      }
      const std::string_view name = dart_base_type_name(node_text(child, source));
      if (!name.empty()) supertypes.push_back(Supertype{std::string(name), "extends"});
    });
  }
  // Covers declarations that hold their mixin clause directly. Only direct children are visited,
  // so a clause inside the superclass node is not counted twice.
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, k.mixins)) type_list_names(child, source, "implements", supertypes);
  });
  TSNode interfaces = ts_node_child_by_field_id(node, k.field_interfaces);
  // Mixins carry their `implements` clause as a plain child; enums, by design, contribute none.
  if (ts_node_is_null(interfaces) && is_kind(node, k.mixin_declaration)) {
    interfaces = first_named_child_of_kind(node, k.interfaces);
  }
  if (!ts_node_is_null(interfaces)) type_list_names(interfaces, source, "implements", supertypes);
  return supertypes;
}

void push_supertype_relations(DartContext& context, std::string_view type_name,
                              const std::vector<Supertype>& supertypes) {
  for (const Supertype& supertype : supertypes) {
    TypeRelation relation;
    relation.type_name = std::string(type_name);
    relation.kind = supertype.relation;
    relation.target = supertype.name;
    context.result.type_relations.push_back(std::move(relation));
  }
}

// Groups the functions from index start to the end of the list under one type. With 12 functions
// before the body walk and 15 after it, the relation receives those at 12, 13 and 14. They are
// copied, so they also stay in result.functions, and a later change there does not reach the
// relation. A type that added no function gets no relation.
void push_inherent_relation(ParseResult& result, const std::string& type_name, std::size_t start) {
  if (result.functions.size() <= start) return;
  TypeRelation relation;
  relation.type_name = type_name;
  relation.kind = "inherent";
  relation.methods.assign(result.functions.begin() + static_cast<std::ptrdiff_t>(start), result.functions.end());
  result.type_relations.push_back(std::move(relation));
}

void add_fields(DartContext& context, TSNode list, std::string_view owner) {
  const DartSymbols& k = context.k;
  for_each_child(list, [&](TSNode item) {
    if (!ts_node_is_named(item)) return;
    // An item is either the bare name itself or a node that holds the name and perhaps a value.
    const TSNode name = is_kind(item, k.identifier) ? item : first_named_child_of_kind(item, k.identifier);
    if (ts_node_is_null(name)) return;
    ParsedField field;
    field.name = std::string(node_text(name, context.source));
    field.qualified_name = dart_qualified_name(owner, field.name);
    field.owner = std::string(owner);
    field.visibility = dart_visibility(field.name);
    field.file_path = std::string(context.file_path);
    // In `x = 5` the last named child is the value; in a lone `x` it is the name, which the
    // comparison below rejects. A bare identifier has no named children, so the index wraps around
    // and the node is null; the test of item against name keeps that null node from being read as
    // a default.
    const TSNode value = ts_node_named_child(item, ts_node_named_child_count(item) - 1);
    if (!ts_node_eq(item, name) && !ts_node_eq(value, name)) {
      field.default_value = dart_preview_text(node_text(value, context.source));
    }
    // Tree-sitter counts rows from 0, the records count lines from 1.
    field.line_number = ts_node_start_point(item).row + 1;
    context.result.fields.push_back(std::move(field));
  });
}

void dart_member_declaration(DartContext& context, TSNode declaration, std::string_view owner) {
  const DartSymbols& k = context.k;
  // The keyword belongs to the declaration, not to the signature below it, so it is looked up here
  // and passed down.
  const bool is_static = has_child_of_kind(declaration, "static");
  for_each_child(declaration, [&](TSNode child) {
    if (!ts_node_is_named(child)) return;
    if (is_kind(child, k.identifier_list) || is_kind(child, k.initialized_identifier_list) ||
        is_kind(child, k.static_final_declaration_list)) {
      add_fields(context, child, owner);
    } else {
      // Whatever is not a list of names is offered with a null body node; dart_signature_function
      // is left to tell signatures from the other named children.
      dart_signature_function(context, child, TSNode{}, owner, is_static);
    }
  });
}

// A type body lists a method as its signature followed by its body, siblings in the grammar.
void dart_body_members(DartContext& context, TSNode body, std::string_view owner) {
  const DartSymbols& k = context.k;
  TSNode pending{};  // a method signature whose body may follow
  // Reports the pending signature with the given body, or with a null node when it has none. With
  // nothing pending it does nothing, so a body without a signature before it is ignored.
  auto flush = [&](TSNode method_body) {
    if (ts_node_is_null(pending)) return;
    const bool is_static = has_child_of_kind(pending, "static");
    for_each_child(pending, [&](TSNode signature) {
      if (ts_node_is_named(signature)) dart_signature_function(context, signature, method_body, owner, is_static);
    });
    // Without this reset the next child would report the same method again.
    pending = TSNode{};
  };
  for_each_child(body, [&](TSNode child) {
    if (!ts_node_is_named(child)) return;
    if (is_kind(child, k.function_body)) {
      flush(child);
      return;
    }
    // Any named child other than a body ends the wait for one. For signature a, body, signature b,
    // signature c, a gets its body, b is reported without one when c arrives, and c by the flush
    // after the loop.
    flush(TSNode{});
    if (is_kind(child, k.method_signature)) {
      pending = child;
    } else if (is_kind(child, k.declaration)) {
      dart_member_declaration(context, child, owner);
    }
  });
  flush(TSNode{});
}

// Compared with the grammar's names of the child nodes, so the spelling must match them. Modifiers
// are recorded in the order of this array, not in source order.
constexpr std::array<std::string_view, 5> kClassModifiers = {"abstract", "base", "interface", "sealed", "final"};

}  // namespace

void dart_class_info(DartContext& context, TSNode node, std::string_view kind) {
  const DartSymbols& k = context.k;
  std::string name;
  if (const std::optional<std::string_view> declared = dart_declaration_name(k, node, context.source)) {
    name = std::string(*declared);
  } else {
    const TSNode on_type = ts_node_child_by_field_id(node, k.field_class);
    const std::string_view base =
        ts_node_is_null(on_type) ? std::string_view{} : dart_base_type_name(node_text(on_type, context.source));
    // `extension on List<int>` becomes extension_on_List. Type arguments are dropped, so two
    // unnamed extensions on lists of different types share one name.
    name = base.empty() ? "extension" : "extension_on_" + std::string(base);
  }
  ParsedClass record;
  record.qualified_name = dart_qualified_name(context.module, name);
  record.kind = std::string(kind);
  record.visibility = dart_visibility(name);
  record.file_path = std::string(context.file_path);
  record.line_number = ts_node_start_point(node).row + 1;
  record.end_line = ts_node_end_point(node).row + 1;
  const std::vector<Supertype> supertypes = dart_supertypes(k, node, context.source);
  for (const Supertype& supertype : supertypes) record.bases.push_back(supertype.name);
  std::vector<std::string> modifiers;
  for (std::string_view modifier : kClassModifiers) {
    if (has_child_of_kind(node, modifier)) modifiers.emplace_back(std::string(modifier));
  }
  if (!modifiers.empty()) {
    const bool is_abstract = has_child_of_kind(node, "abstract");
    record.extra.set_texts("modifiers", std::move(modifiers));
    if (is_abstract) record.extra.set_flag("is_abstract", true);
  }
  record.name = std::move(name);
  // Both names are copied out because the record is moved into the result before they are used.
  // Supertype relations carry the plain name, members and the inherent relation the qualified one.
  const std::string owner = record.qualified_name;
  const std::string plain_name = record.name;
  context.result.classes.push_back(std::move(record));
  push_supertype_relations(context, plain_name, supertypes);

  TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (ts_node_is_null(body)) body = first_named_child_of_kind(node, k.class_body);  // mixins name no field
  // Without a body the class and its supertype relations still stand; only members and the
  // inherent relation are left out.
  if (ts_node_is_null(body)) return;
  const std::size_t start = context.result.functions.size();
  dart_body_members(context, body, owner);
  push_inherent_relation(context.result, owner, start);
}

void dart_enum_info(DartContext& context, TSNode node) {
  const DartSymbols& k = context.k;
  const std::optional<std::string_view> name = dart_declaration_name(k, node, context.source);
  // An enum without a name leaves no trace in the result, unlike an extension, which is given a
  // made-up name.
  if (!name) return;
  ParsedEnum record;
  record.name = std::string(*name);
  record.qualified_name = dart_qualified_name(context.module, *name);
  record.visibility = dart_visibility(*name);
  record.file_path = std::string(context.file_path);
  record.line_number = ts_node_start_point(node).row + 1;
  record.end_line = ts_node_end_point(node).row + 1;
  const TSNode body = ts_node_child_by_field_id(node, k.field_body);
  if (!ts_node_is_null(body)) {
    // Constants are gathered before the record is moved away. The later member walk over the same
    // body passes over them, since it reads only methods and declarations.
    for_each_child(body, [&](TSNode constant) {
      if (!is_kind(constant, k.enum_constant)) return;
      const TSNode constant_name = ts_node_child_by_field_id(constant, k.field_name);
      if (!ts_node_is_null(constant_name)) record.variants.emplace_back(node_text(constant_name, context.source));
    });
  }
  const std::string owner = record.qualified_name;
  context.result.enums.push_back(std::move(record));
  push_supertype_relations(context, *name, dart_supertypes(k, node, context.source));
  if (ts_node_is_null(body)) return;
  const std::size_t start = context.result.functions.size();
  dart_body_members(context, body, owner);
  push_inherent_relation(context.result, owner, start);
}

void mark_flutter_widgets(ParseResult& result) {
  std::vector<std::string> widgets;
  for (ParsedClass& record : result.classes) {
    auto extends = [&](std::string_view base) {
      // Matches the names as written in the source, less type arguments: `State<HomePage>` was
      // stored as State and matches, a prefixed `m.State` does not. Only direct bases count, so a
      // class that extends another widget class of the project gets no label.
      return std::find(record.bases.begin(), record.bases.end(), base) != record.bases.end();
    };
    const char* label = extends("StatelessWidget") ? "stateless"
                        : extends("StatefulWidget") ? "stateful"
                        : extends("State")          ? "state"
                                                    : nullptr;
    if (label == nullptr) continue;
    record.extra.set_text("flutter_widget", label);
    widgets.push_back(record.qualified_name);
  }
  if (widgets.empty()) return;
  constexpr std::string_view kBuild = ".build";
  for (ParsedFunction& function : result.functions) {
    // The suffix test also makes the subtraction below safe from wrapping around.
    if (function.name != "build" || !function.qualified_name.ends_with(kBuild)) continue;
    // `app.HomePage.build` leaves app.HomePage, which must be a labelled class; a top-level
    // `app.build` leaves app and is passed over.
    const std::string_view owner =
        std::string_view(function.qualified_name).substr(0, function.qualified_name.size() - kBuild.size());
    if (std::find(widgets.begin(), widgets.end(), owner) != widgets.end()) {
      function.extra.set_flag("flutter_build", true);
    }
  }
}

}  // namespace vantrel::ingest::dart
