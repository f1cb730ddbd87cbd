#include "parsers/java/java_type_walk.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "parsers/java/java_function_info.hpp"
#include "parsers/java/java_readers.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::java {
namespace {

// A plain type name as written, or the name of a generic type without its arguments; none for other kinds
// (dotted names included).
std::optional<std::string_view> simple_type_name(const JavaSymbols& k, TSNode node, std::string_view source) {
  if (is_kind(node, k.type_identifier)) return node_text(node, source);
  if (is_kind(node, k.generic_type)) {
    const TSNode name = first_child_of(node, k.type_identifier);
    if (!ts_node_is_null(name)) return node_text(name, source);
  }
  return std::nullopt;
}

std::optional<std::string_view> superclass_of(const JavaSymbols& k, TSNode node, std::string_view source) {
  const TSNode clause = first_child_of(node, k.superclass);
  if (ts_node_is_null(clause)) return std::nullopt;
  std::optional<std::string_view> name;
  for_each_child(clause, [&](TSNode child) {
    name = simple_type_name(k, child, source);
    return !name.has_value();
  });
  return name;
}

std::string qualified(std::string_view package, std::string_view name) {
  std::string text;
  text.reserve(package.size() + 1 + name.size());
  text.append(package).append(".").append(name);
  return text;
}

void add_fields(JavaContext& context, TSNode declaration, std::string_view owner) {
  const JavaSymbols& k = context.k;
  const std::string_view source = context.source;
  const JavaModifiers modifiers = java_modifiers(k, declaration, source);
  const bool constant = modifiers.is_static && modifiers.is_final;
  const std::string_view visibility = modifiers.visibility;
  std::optional<std::string> type;
  for_each_child(declaration, [&](TSNode child) {
    if (k.is_type_kind(ts_node_symbol(child))) type = std::string(node_text(child, source));
    return !type.has_value();
  });
  for_each_child(declaration, [&](TSNode declarator) {
    if (!is_kind(declarator, k.variable_declarator)) return;
    const std::optional<std::string_view> name = java_identifier_text(k, declarator, source);
    if (!name) return;
    std::optional<std::string> value;
    for_each_child(declarator, [&](TSNode child) {
      if (!ts_node_is_named(child) || is_kind(child, k.identifier) || is_kind(child, k.dimensions)) return true;
      value = std::string(utf8_first_chars(node_text(child, source), 100));
      return false;
    });
    if (constant) {
      ParsedConstant record;
      record.name = std::string(*name);
      record.qualified_name = qualified(owner, *name);
      record.kind = "constant";
      record.visibility = std::string(visibility);
      record.file_path = std::string(context.file_path);
      record.type_annotation = type;
      record.value_preview = std::move(value);
      record.line_number = line_of(declaration);
      context.result.constants.push_back(std::move(record));
    } else {
      ParsedField record;
      record.name = std::string(*name);
      record.qualified_name = qualified(owner, *name);
      record.owner = std::string(owner);
      record.visibility = std::string(visibility);
      record.file_path = std::string(context.file_path);
      record.type = type;
      record.default_value = std::move(value);
      record.line_number = line_of(declaration);
      context.result.fields.push_back(std::move(record));
    }
  });
}


void add_inherent(JavaContext& context, std::string qualified_name, std::vector<ParsedFunction> methods) {
  if (methods.empty()) return;
  context.result.type_relations.push_back(TypeRelation{std::move(qualified_name), "inherent", std::move(methods), std::nullopt});
}

// The methods of the anonymous classes a member's code makes (`new Runnable() { public void run() {...} }`), in
// source order, named as the compiler names such a class: the enclosing type's name, `$` and its number among
// the type's anonymous classes (`p.Outer$1.run`), one level more for each class nested in another
// (`p.Outer$1$1`). A named type declared inside is walked as its own type. Their calls are their own, not the
// enclosing member's.
void walk_anonymous_classes(JavaContext& context, TSNode code, std::string_view type_qualified_name,
                            std::uint32_t& count);

// Names the type at `node` that code of the type `type_qualified_name` makes: a local type's declaration, or
// the body of an anonymous class, which takes the next number of `count`.
void name_made_type(JavaContext& context, TSNode node, std::string_view type_qualified_name, std::uint32_t& count);

// The types a member's code makes, in source order: those of a method's body as the walk of its calls listed
// them (`made`), those of the rest of the member (or of all of it, where the body was not listed) walked apart.
void name_member_types(JavaContext& context, TSNode member, const MadeTypes& made,
                       std::string_view type_qualified_name, std::uint32_t& count) {
  if (ts_node_is_null(made.body)) {
    walk_anonymous_classes(context, member, type_qualified_name, count);
    return;
  }
  for_each_child(member, [&](TSNode child) {
    if (!ts_node_eq(child, made.body)) {
      walk_anonymous_classes(context, child, type_qualified_name, count);
      return;
    }
    for (const TSNode node : made.nodes) name_made_type(context, node, type_qualified_name, count);
  });
}

// A method or constructor of `body`, with the types its code makes ahead of it.
void add_method(JavaContext& context, TSNode body, TSNode node, TSNode previous,
                std::string_view type_qualified_name, std::vector<ParsedFunction>& methods, std::uint32_t& count) {
  MadeTypes made;
  ParsedFunction method = java_function_info(context, body, node, previous, type_qualified_name, made);
  name_member_types(context, node, made, type_qualified_name, count);
  methods.push_back(method);
  context.result.functions.push_back(std::move(method));
}

// The methods of an anonymous class's (or an enum constant's) body, named under `owner`, and the anonymous
// classes their code makes in turn.
void walk_anonymous_body(JavaContext& context, TSNode body, const std::string& owner) {
  OpenNesting open(context.nesting, body);
  if (!open.entered()) return;
  const JavaSymbols& k = context.k;
  std::uint32_t count = 0;
  TSNode previous{};
  for_each_child(body, [&](TSNode member) {
    if (is_kind(member, k.method_declaration)) {
      MadeTypes made;
      context.result.functions.push_back(java_function_info(context, body, member, previous, owner, made));
      if (ts_node_is_named(member)) previous = member;
      name_member_types(context, member, made, owner, count);
      return;
    }
    if (ts_node_is_named(member)) previous = member;
    if (!is_kind(member, k.class_declaration) && !is_kind(member, k.interface_declaration) &&
        !is_kind(member, k.enum_declaration) && !is_kind(member, k.record_declaration)) {
      walk_anonymous_classes(context, member, owner, count);
    }
  });
}

// Whether `code` may hold an anonymous class or a local type: each is written with its keyword, which a tree
// without errors holds as text (a tree with errors may hold a keyword the parser supplied, taking no text).
bool may_hold_types(TSNode code, std::string_view source) {
  if (ts_node_has_error(code)) return true;
  const std::string_view text = node_text(code, source);
  for (std::string_view keyword : {"new", "class", "record", "enum", "interface"}) {
    if (text.find(keyword) != std::string_view::npos) return true;
  }
  return false;
}

void name_made_type(JavaContext& context, TSNode node, std::string_view type_qualified_name, std::uint32_t& count) {
  const JavaSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  // A local type (declared in a method's body) is a type of its own, named in the enclosing type's scope.
  if (kind == k.class_declaration || kind == k.record_declaration) {
    java_class_info(context, node, type_qualified_name);
  } else if (kind == k.enum_declaration) {
    java_enum_info(context, node, type_qualified_name);
  } else if (kind == k.interface_declaration) {
    java_interface_info(context, node, type_qualified_name);
  } else {
    std::string owner(type_qualified_name);
    owner.append("$").append(std::to_string(++count));
    walk_anonymous_body(context, node, owner);
  }
}

void walk_anonymous_classes(JavaContext& context, TSNode code, std::string_view type_qualified_name,
                            std::uint32_t& count) {
  const JavaSymbols& k = context.k;
  // Most members make no class at all; their subtrees need no walk.
  if (!may_hold_types(code, context.source)) return;
  walk_subtree(code, [&](TSNode visited) {
    const TSSymbol kind = ts_node_symbol(visited);
    if (kind == k.class_declaration || kind == k.record_declaration || kind == k.enum_declaration ||
        kind == k.interface_declaration) {
      if (!ts_node_eq(visited, code)) name_made_type(context, visited, type_qualified_name, count);
      return false;
    }
    if (kind == k.class_body) return false;
    if (kind != k.object_creation_expression) return true;
    const TSNode body = first_child_of(visited, k.class_body);
    if (ts_node_is_null(body)) return true;
    // The arguments are evaluated in the enclosing code and may make anonymous classes of their own first.
    for_each_child(visited, [&](TSNode child) {
      if (!ts_node_eq(child, body)) walk_anonymous_classes(context, child, type_qualified_name, count);
    });
    name_made_type(context, body, type_qualified_name, count);
    return false;
  });
}

// The members of a class, record, enum or interface body, in order. Nested types are named inside the type that
// declares them, as the language names them (`p.Outer.Inner.Deep`); methods and constructors (compact ones of
// records included) go to the type's inherent relation. Constant declarations of interfaces, initialiser blocks
// and annotation types are not read.
void walk_members(JavaContext& context, TSNode body, std::string_view type_qualified_name,
                  std::vector<ParsedFunction>& methods, std::uint32_t& anonymous) {
  const JavaSymbols& k = context.k;
  TSNode previous{};
  for_each_child(body, [&](TSNode member) {
    const TSSymbol kind = ts_node_symbol(member);
    const bool method = kind == k.method_declaration || kind == k.constructor_declaration ||
                        kind == k.compact_constructor_declaration;
    if (!method && kind != k.enum_declaration && kind != k.class_declaration && kind != k.record_declaration &&
        kind != k.interface_declaration) {
      walk_anonymous_classes(context, member, type_qualified_name, anonymous);
    }
    if (kind == k.enum_declaration) {
      java_enum_info(context, member, type_qualified_name);
    } else if (kind == k.field_declaration) {
      add_fields(context, member, type_qualified_name);
    } else if (kind == k.class_declaration || kind == k.record_declaration) {
      java_class_info(context, member, type_qualified_name);
    } else if (method) {
      add_method(context, body, member, previous, type_qualified_name, methods, anonymous);
    } else if (kind == k.interface_declaration) {
      java_interface_info(context, member, type_qualified_name);
    }
    if (ts_node_is_named(member)) previous = member;
  });
}

}  // namespace

std::vector<std::string> java_super_interfaces(const JavaSymbols& k, TSNode node, std::string_view source) {
  std::vector<std::string> names;
  for_each_child(node, [&](TSNode clause) {
    if (!is_kind(clause, k.super_interfaces) && !is_kind(clause, k.extends_interfaces)) return;
    for_each_child(clause, [&](TSNode list) {
      if (!is_kind(list, k.type_list)) return;
      for_each_child(list, [&](TSNode type) {
        if (auto name = simple_type_name(k, type, source)) names.emplace_back(*name);
      });
    });
  });
  return names;
}

void java_class_info(JavaContext& context, TSNode node, std::string_view scope) {
  OpenNesting open(context.nesting, node);
  if (!open.entered()) return;
  const JavaSymbols& k = context.k;
  const std::string_view source = context.source;
  ParsedClass record;
  record.name = std::string(java_identifier_text(k, node, source).value_or("unknown"));
  record.qualified_name = qualified(scope, record.name);
  record.kind = is_kind(node, k.record_declaration) ? "record" : "class";
  JavaModifiers modifiers = java_modifiers(k, node, source);
  record.visibility = std::string(modifiers.visibility);
  record.file_path = std::string(context.file_path);
  const std::optional<std::string_view> superclass = superclass_of(k, node, source);
  if (superclass) record.bases.emplace_back(*superclass);
  record.docstring = java_doc_comment(k, node, source);
  if (auto parameters = child_text_unbracketed(node, source, "type_parameters")) {
    record.type_parameters = std::string(*parameters);
  }
  record.line_number = line_of(node);
  record.end_line = end_line_of(node);
  if (!modifiers.annotations.empty()) record.extra.set_texts("decorators", std::move(modifiers.annotations));
  if (modifiers.is_abstract) record.extra.set_flag("is_abstract", true);
  const std::string name = record.name;
  const std::string qualified_name = record.qualified_name;
  context.result.classes.push_back(std::move(record));
  if (superclass) context.result.type_relations.push_back(TypeRelation{name, "extends", {}, std::string(*superclass)});
  for (std::string& interface : java_super_interfaces(k, node, source)) {
    context.result.type_relations.push_back(TypeRelation{name, "implements", {}, std::move(interface)});
  }

  std::vector<ParsedFunction> methods;
  std::uint32_t anonymous = 0;
  for_each_child(node, [&](TSNode body) {
    if (is_kind(body, k.class_body)) walk_members(context, body, qualified_name, methods, anonymous);
  });
  add_inherent(context, qualified_name, std::move(methods));
}

void java_interface_info(JavaContext& context, TSNode node, std::string_view scope) {
  OpenNesting open(context.nesting, node);
  if (!open.entered()) return;
  const JavaSymbols& k = context.k;
  const std::string_view source = context.source;
  ParsedInterface record;
  record.name = std::string(java_identifier_text(k, node, source).value_or("unknown"));
  record.qualified_name = qualified(scope, record.name);
  record.kind = "interface";
  record.visibility = std::string(java_visibility(k, node, source));
  record.file_path = std::string(context.file_path);
  record.docstring = java_doc_comment(k, node, source);
  if (auto parameters = child_text_unbracketed(node, source, "type_parameters")) {
    record.type_parameters = std::string(*parameters);
  }
  record.line_number = line_of(node);
  record.end_line = end_line_of(node);
  const std::string name = record.name;
  const std::string qualified_name = record.qualified_name;
  context.result.interfaces.push_back(std::move(record));
  for (std::string& parent : java_super_interfaces(k, node, source)) {
    context.result.type_relations.push_back(TypeRelation{name, "extends", {}, std::move(parent)});
  }
  std::vector<ParsedFunction> methods;
  std::uint32_t anonymous = 0;
  for_each_child(node, [&](TSNode body) {
    if (is_kind(body, k.interface_body)) walk_members(context, body, qualified_name, methods, anonymous);
  });
  add_inherent(context, qualified_name, std::move(methods));
}

void java_enum_info(JavaContext& context, TSNode node, std::string_view scope) {
  OpenNesting open(context.nesting, node);
  if (!open.entered()) return;
  const JavaSymbols& k = context.k;
  const std::string_view source = context.source;
  ParsedEnum record;
  record.name = std::string(java_identifier_text(k, node, source).value_or("unknown"));
  record.qualified_name = qualified(scope, record.name);
  record.visibility = std::string(java_visibility(k, node, source));
  record.file_path = std::string(context.file_path);
  record.docstring = java_doc_comment(k, node, source);
  std::vector<TSNode> member_lists;
  std::vector<TSNode> constants;
  std::vector<std::pair<std::string_view, TSNode>> constant_bodies;
  for_each_child(node, [&](TSNode body) {
    if (!is_kind(body, k.enum_body)) return;
    for_each_child(body, [&](TSNode entry) {
      if (is_kind(entry, k.enum_body_declarations)) member_lists.push_back(entry);
      if (!is_kind(entry, k.enum_constant)) return;
      constants.push_back(entry);
      const auto name = java_identifier_text(k, entry, source);
      if (!name) return;
      record.variants.emplace_back(*name);
      const TSNode constant_body = first_child_of(entry, k.class_body);
      if (!ts_node_is_null(constant_body)) constant_bodies.emplace_back(*name, constant_body);
    });
  });
  record.line_number = line_of(node);
  record.end_line = end_line_of(node);
  const std::string qualified_name = record.qualified_name;
  context.result.enums.push_back(std::move(record));
  // The members after the constants; the body of a single constant is an anonymous class of its own, whose
  // methods are named under the constant (`p.Op.PLUS.apply`), apart from the enum's.
  std::vector<ParsedFunction> methods;
  std::uint32_t anonymous = 0;
  for (const TSNode constant : constants) {
    for_each_child(constant, [&](TSNode part) {
      if (!is_kind(part, k.class_body)) walk_anonymous_classes(context, part, qualified_name, anonymous);
    });
  }
  for (const TSNode members : member_lists) walk_members(context, members, qualified_name, methods, anonymous);
  for (const auto& [constant, constant_body] : constant_bodies) {
    walk_anonymous_body(context, constant_body, qualified(qualified_name, constant));
  }
  add_inherent(context, qualified_name, std::move(methods));
}

}  // namespace vantrel::ingest::java
