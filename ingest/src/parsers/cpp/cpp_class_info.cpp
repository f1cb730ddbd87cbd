/*
 * Turns class, struct and union specifiers of a tree-sitter tree into type, field, method and
 * relation records appended to the context's result. For C++, `cpp_class_info` records the type
 * first and then passes each member of the body to a `ClassBody`, which picks the handler by node
 * kind and comes back to `cpp_class_info` for a nested type. The access label in force is carried
 * from one member to the next, so members have to be visited in source order. For C,
 * `c_struct_info` records the type and its fields and has no member dispatch. Both paths start
 * from `cpp_type_record` and skip a type without a name or a body.
 */
#include "parsers/cpp/cpp_class_info.hpp"

#include <optional>
#include <string>
#include <utility>

#include "parsers/cpp/cpp_enum_info.hpp"
#include "parsers/cpp/cpp_function_info.hpp"
#include "parsers/cpp/cpp_names.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::cpp {
namespace {

// The bases in written order, without their access words. A qualified base keeps its whole text, a
// template base only its name: `class D : public ns::B, C<int>` gives `ns::B` and `C`.
std::vector<std::string> base_names(const CppSymbols& k, TSNode node, std::string_view source) {
  std::vector<std::string> bases;
  for_each_child(node, [&](TSNode clause) {
    if (!is_kind(clause, k.base_class_clause)) return;
    for_each_child(clause, [&](TSNode base) {
      const TSSymbol kind = ts_node_symbol(base);
      if (kind == k.type_identifier || kind == k.qualified_identifier) {
        bases.emplace_back(node_text(base, source));
      } else if (kind == k.template_type) {
        const TSNode name = first_child_of(base, k.type_identifier);
        if (!ts_node_is_null(name)) bases.emplace_back(node_text(name, source));
      }
    });
  });
  return bases;
}

// "public", "private" or "protected" when the access specifier names one; none for anything else.
std::optional<std::string_view> access_of(TSNode specifier, std::string_view source) {
  std::optional<std::string_view> access;
  const auto known = [](std::string_view text) {
    return text == "public" || text == "private" || text == "protected";
  };
  // The walk ends at the first child that names an access.
  for_each_child(specifier, [&](TSNode child) {
    const std::string_view text = node_text(child, source);
    if (known(text)) access = text;
    return !access.has_value();
  });
  if (access) return access;
  // With no such child, the specifier's own text decides once its trailing colons are cut:
  // `private:` gives `private`.
  std::string_view text = node_text(specifier, source);
  while (text.ends_with(':')) text.remove_suffix(1);
  if (known(text)) return text;
  return std::nullopt;
}

// Appends one field record for each name the member declares, all with the same type, line and
// access. `int *p, q;` gives `p` with `holds_pointer` set and `q` without it, both of type `int`,
// since the star belongs to the declarator and not to the type.
void cpp_member_fields(CppContext& context, TSNode member, std::string_view owner, std::string_view access) {
  const CppSymbols& k = context.k;
  const std::string_view source = context.source;
  std::optional<std::string> type;
  std::vector<std::pair<std::string_view, bool>> names;  // each declared name, and whether it holds a pointer
  for_each_child(member, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // The first type node wins. A type written in a form not listed here, such as the body in
    // `struct Inner { ... } inner;`, leaves the field's type empty.
    if (!type && (kind == k.template_type || kind == k.primitive_type || kind == k.type_identifier ||
                  kind == k.sized_type_specifier || kind == k.qualified_identifier)) {
      type = std::string(node_text(child, source));
    } else if (kind == k.field_identifier) {
      names.emplace_back(node_text(child, source), false);
    } else if (kind == k.init_declarator || kind == k.pointer_declarator || kind == k.reference_declarator) {
      // Stopping at the first name matters for an initialised declarator: in `x = y` both sides
      // can be identifiers, and only `x` is declared.
      for_each_child(child, [&](TSNode inner) {
        if (!is_kind(inner, k.identifier) && !is_kind(inner, k.field_identifier)) return true;
        names.emplace_back(node_text(inner, source), kind == k.pointer_declarator);
        return false;
      });
    }
  });
  // A member without a declarator, such as a plain nested class definition, has no names and so
  // adds no field.
  for (const auto& [name, pointer] : names) {
    ParsedField field;
    field.name = std::string(name);
    field.qualified_name.append(owner).append("::").append(name);
    field.owner = std::string(owner);
    field.visibility = std::string(access);
    field.file_path = std::string(context.file_path);
    field.type = type;
    field.line_number = line_of(member);
    field.holds_pointer = pointer;
    context.result.fields.push_back(std::move(field));
  }
}

// A nested type defined inside a member declaration (`struct Inner { ... } inner;`, and every nested class, union
// or enum definition, which the grammar writes as a field declaration without declarator): the specifier with a
// body.
TSNode nested_type_definition(const CppSymbols& k, TSNode member) {
  // A zeroed TSNode is the null node, so the result stays null when no child matches.
  TSNode found{};
  for_each_child(member, [&](TSNode child) {
    // The body is required because `struct Node* next;` also holds a struct specifier, yet defines
    // no type.
    if ((cpp_type_kind(k, ts_node_symbol(child)) != nullptr &&
         !ts_node_is_null(first_child_of(child, k.field_declaration_list))) ||
        (is_kind(child, k.enum_specifier) && !ts_node_is_null(first_child_of(child, k.enumerator_list)))) {
      found = child;
    }
    return ts_node_is_null(found);
  });
  return found;
}

// The state of one walk over a class body. The views point into strings held by the caller, which
// must outlive this object. `access` starts as the default of the class kind and follows the
// labels; `methods` gathers copies for the `inherent` relation written after the walk.
struct ClassBody {
  CppContext& context;
  std::string_view scope;
  std::string_view name;
  std::string_view qualified_name;
  std::string access;
  std::vector<ParsedFunction> methods = {};

  // Records a method under the access label in force, both among the result's functions and in
  // `methods`. For a template the parameters of the enclosing template declaration replace
  // whatever `cpp_function_info` set, and are cleared when that declaration has no list.
  void add_method(TSNode member, std::optional<std::string_view> template_parameters, bool is_template) {
    ParsedFunction method = cpp_function_info(context, member, scope, true, name);
    method.visibility = access;
    if (is_template) {
      method.extra.set_flag("is_template", true);
      if (template_parameters) {
        method.type_parameters = std::string(*template_parameters);
      } else {
        method.type_parameters.reset();
      }
    }
    // The copy has to come before the move on the next line, which empties `method`.
    methods.push_back(method);
    context.result.functions.push_back(std::move(method));
  }

  // A friend defined in the body is no member: it belongs to the namespace the class stands in (found by
  // argument-dependent lookup), so it is recorded as a free function of that scope. A friend declared without
  // a body defines nothing here.
  void add_friend(TSNode member, std::optional<std::string_view> template_parameters = std::nullopt) {
    const TSNode definition = first_child_of(member, context.k.function_definition);
    if (ts_node_is_null(definition)) return;
    ParsedFunction function = cpp_function_info(context, definition, scope, false, std::nullopt);
    if (template_parameters) {
      function.extra.set_flag("is_template", true);
      function.type_parameters = std::string(*template_parameters);
    }
    context.result.functions.push_back(std::move(function));
  }

  // The nested type's scope is this class's own path: for class `B` in scope `a`, a nested `C` is
  // recorded in scope `a::B`. A nested class gets its own `ClassBody`, so its labels leave the
  // `access` of this one unchanged.
  void add_nested_type(TSNode specifier) {
    std::string nested_scope;
    nested_scope.append(scope).append("::").append(name);
    if (is_kind(specifier, context.k.enum_specifier)) {
      cpp_enum_info(context, specifier, nested_scope);
    } else {
      cpp_class_info(context, specifier, nested_scope);
    }
  }

  // `in_conditional`: the member stands in a preprocessor conditional of the body, whose data members are not
  // recorded (each configuration has its own layout) while its methods are.
  void add_member(TSNode member, bool in_conditional = false) {
    const CppSymbols& k = context.k;
    const TSSymbol kind = ts_node_symbol(member);
    if (kind == k.access_specifier) {
      // A label holds for the members after it until the next one, even when it stands inside a
      // conditional block, because the recursion works on the same object. A label that names no
      // known access keeps the current one.
      if (auto changed = access_of(member, context.source)) access = std::string(*changed);
    } else if (kind == k.function_definition) {
      add_method(member, std::nullopt, false);
    } else if (kind == k.field_declaration || kind == k.declaration) {
      // Functions are told apart before the conditional check, since methods in a conditional
      // block are recorded and data members are not.
      if (declares_function(k, member)) {
        add_method(member, std::nullopt, false);
        return;
      }
      if (in_conditional) return;
      const TSNode nested = nested_type_definition(k, member);
      // One member may give both a type and a field: `struct Inner { int x; } inner;` records
      // `Inner` with its members first, then the field `inner` of this class.
      if (!ts_node_is_null(nested)) add_nested_type(nested);
      cpp_member_fields(context, member, qualified_name, access);
    } else if (kind == k.friend_declaration) {
      add_friend(member);
    } else if (kind == k.using_declaration) {
      // `using Base::name;` makes the base's members of that name the class's own, beside its overloads of it.
      const TSNode used = first_child_of(member, k.qualified_identifier);
      if (!ts_node_is_null(used)) {
        // The target keeps the whole written path, so `using Base::run;` relates this class to
        // `Base::run`.
        context.result.type_relations.push_back(
            TypeRelation{std::string(name), "using", {}, std::string(node_text(used, context.source))});
      }
    } else if (kind == k.template_declaration) {
      // The list belongs to the template declaration, not to the function inside it, so it is read
      // here and handed down.
      const std::optional<std::string_view> parameters =
          child_text_unbracketed(member, context.source, "template_parameter_list");
      for_each_member(context, member, [&](TSNode child) {
        if (is_kind(child, k.function_definition)) add_method(child, parameters, true);
        if (is_kind(child, k.friend_declaration)) add_friend(child, parameters);
      });
    } else if (cpp_type_kind(k, kind) != nullptr || kind == k.enum_specifier) {
      add_nested_type(member);
    } else if (is_conditional(k, kind)) {
      // Methods behind `#ifdef` are the class's in the configurations that define it; every branch is read, as
      // at file scope.
      OpenNesting open(context.nesting, member);
      if (!open.entered()) return;
      // Passing true keeps data members out at deeper levels too, as a conditional inside this one
      // comes through the same branch. A level the nesting guard refuses adds none of its members.
      for_each_member(context, member, [&](TSNode child) { add_member(child, true); });
    }
  }
};

}  // namespace

// Fills what the C and C++ records share; the bases are left for the caller. Scope and name are
// joined by the context's separator: `app` and `Node` give `app::Node` where that is `::`.
ParsedClass cpp_type_record(const CppContext& context, TSNode node, std::string_view name, std::string_view scope,
                            const char* kind) {
  ParsedClass record;
  record.name = std::string(name);
  record.qualified_name.append(scope).append(context.separator()).append(name);
  record.kind = kind;
  record.visibility = "public";
  record.file_path = std::string(context.file_path);
  // The comment is looked for in the named sibling directly before the type.
  record.docstring = cpp_doc_comment(context.k, previous_named_sibling(context, node), context.source);
  record.line_number = line_of(node);
  record.end_line = end_line_of(node);
  return record;
}

// The null result also serves as the test for whether a node is a class, struct or union at all,
// as in `add_member`.
const char* cpp_type_kind(const CppSymbols& k, TSSymbol symbol) {
  if (symbol == k.class_specifier) return "class";
  if (symbol == k.struct_specifier) return "struct";
  if (symbol == k.union_specifier) return "union";
  return nullptr;
}

namespace {

// The scope a nested type defined outside its owner is written in (`struct Outer::Inner {` gives `scope::Outer`):
// the type is a member of its owner, not of the namespace the definition stands in.
std::string written_owner_scope(const CppContext& context, TSNode node, std::string_view scope) {
  std::string owned(scope);
  TSNode name = ts_node_child_by_field_id(node, context.k.field_name);
  // Each round takes one owner off the front. For `struct A::B::C {` in scope `ns`, the name is
  // `A` over `B::C`, then `B` over `C`, which gives `ns::A::B`. An unqualified name skips the loop
  // and returns the scope unchanged, and a part without an owner, as in a leading `::`, adds
  // nothing.
  while (!ts_node_is_null(name) && is_kind(name, context.k.qualified_identifier)) {
    const TSNode owner = ts_node_child_by_field_id(name, context.k.field_scope);
    if (!ts_node_is_null(owner)) owned.append(context.separator()).append(node_text(owner, context.source));
    name = ts_node_child_by_field_id(name, context.k.field_name);
  }
  return owned;
}

}  // namespace

// `node` must be a class, struct or union specifier, because its kind is used as a string without
// a null check. The type record is written before its relations and members.
void cpp_class_info(CppContext& context, TSNode node, std::string_view written_scope) {
  const CppSymbols& k = context.k;
  const std::optional<std::string_view> name = cpp_type_name(k, node, context.source);
  const TSNode body = first_child_of(node, k.field_declaration_list);
  if (!name || ts_node_is_null(body)) return;
  const std::string owned_scope = written_owner_scope(context, node, written_scope);
  const std::string_view scope = owned_scope;
  OpenNesting open(context.nesting, node);
  if (!open.entered()) return;
  const char* kind = cpp_type_kind(k, ts_node_symbol(node));
  ParsedClass record = cpp_type_record(context, node, *name, scope, kind);
  record.bases = base_names(k, node, context.source);
  // Name and bases are copied here because the record is moved away two lines below and both are
  // still needed for the relations.
  const std::string qualified_name = record.qualified_name;
  const std::vector<std::string> bases = record.bases;
  add_type_record(context, std::move(record), true);
  // In this mode the type record is all that is written: no relations, fields or methods, and no
  // nested types, since the body is not walked.
  if (context.types_only) return;
  for (const std::string& base : bases) {
    context.result.type_relations.push_back(TypeRelation{std::string(*name), "extends", {}, base});
  }
  // Members ahead of the first label are private in a class and public in a struct or union.
  // `kind` is wrapped in a view so that the text is compared, not the pointer.
  ClassBody members{context, scope, *name, qualified_name, std::string_view(kind) == "class" ? "private" : "public"};
  // The class is open around its member loop, so that a method's walk finds the class whose body defines it
  // below the class rather than by scanning the member list of the scope around it again for every method.
  context.open_bodies.push_back(node);
  for_each_member(context, body, [&](TSNode member) { members.add_member(member); });
  // Must match the push above. Nested classes push and pop in between, which keeps the list
  // ordered from the outermost class inward.
  context.open_bodies.pop_back();
  if (!members.methods.empty()) {
    // This relation is keyed by the qualified name, while `extends` and `using` carry the plain
    // one. It is written after the walk because the methods are moved out of `members`.
    context.result.type_relations.push_back(TypeRelation{qualified_name, "inherent", std::move(members.methods), std::nullopt});
  }
}

std::vector<ParsedField> c_struct_fields(const CppContext& context, TSNode node, std::string_view owner) {
  const CppSymbols& k = context.k;
  const std::string_view source = context.source;
  const std::string_view separator = owner.find("::") != std::string_view::npos ? "::" : ".";
  std::vector<ParsedField> fields;
  for_each_child(node, [&](TSNode list) {
    if (!is_kind(list, k.field_declaration_list)) return;
    for_each_child(list, [&](TSNode declaration) {
      // Only declarations directly in the body count, so fields inside an `#ifdef` block are left
      // out, as for C++ classes.
      if (!is_kind(declaration, k.field_declaration)) return;
      std::optional<std::string_view> type;
      std::vector<std::string_view> names;
      for_each_child(declaration, [&](TSNode child) {
        const TSSymbol kind = ts_node_symbol(child);
        if (kind == k.template_type || kind == k.type_identifier || kind == k.union_specifier ||
            kind == k.primitive_type || kind == k.enum_specifier || kind == k.struct_specifier ||
            kind == k.sized_type_specifier || kind == k.qualified_identifier) {
          // An inline or tagged type keeps its full text, so `struct point p;` has the type
          // `struct point`.
          type = node_text(child, source);
        } else if (kind == k.field_identifier) {
          names.push_back(node_text(child, source));
        } else if (kind == k.array_declarator || kind == k.pointer_declarator) {
          // Pointer and array marks stay out of the type: `char *name, buf[16];` gives two fields
          // of type `char`.
          const TSNode name = first_child_of(child, k.field_identifier);
          if (!ts_node_is_null(name)) names.push_back(node_text(name, source));
        }
      });
      for (std::string_view name : names) {
        ParsedField field;
        field.name = std::string(name);
        field.qualified_name.append(owner).append(separator).append(name);
        field.owner = std::string(owner);
        field.visibility = "public";
        field.file_path = std::string(context.file_path);
        if (type) field.type = std::string(*type);
        field.line_number = line_of(declaration);
        fields.push_back(std::move(field));
      }
    });
  });
  return fields;
}

void c_struct_info(CppContext& context, TSNode node, std::string_view scope) {
  const std::optional<std::string_view> name = cpp_type_name(context.k, node, context.source);
  if (!name || ts_node_is_null(first_child_of(node, context.k.field_declaration_list))) return;
  ParsedClass record = cpp_type_record(context, node, *name, scope, cpp_type_kind(context.k, ts_node_symbol(node)));
  // Copied before the record is moved, as the fields need it as their owner.
  const std::string owner = record.qualified_name;
  add_type_record(context, std::move(record), true);
  std::vector<ParsedField> fields = c_struct_fields(context, node, owner);
  for (ParsedField& field : fields) context.result.fields.push_back(std::move(field));
}

}  // namespace vantrel::ingest::cpp
