/*
 * Walks the syntax tree of a C# file and appends classes, interfaces, functions, relations and
 * imports to the records held by CSharpWalk. walk_csharp_node dispatches on the node kind and
 * recurses through namespaces, statement wrappers and preprocessor blocks; csharp_type_info
 * records a type and then goes through its body, where nested types lead back to csharp_type_info.
 * The scope string handed down builds the qualified names, so each level passes on its own.
 * Namespaces, wrappers, preprocessor blocks and nested types open a level in the shared nesting
 * bound, and a refused level drops only that subtree.
 */
#include "parsers/csharp/csharp_walk.hpp"

#include <string>
#include <utility>
#include <vector>

#include "parsers/csharp/csharp_members.hpp"
#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::csharp {
namespace {

// The number of type parameters a generic declaration states; 0 for a plain one.
std::size_t generic_arity(const CSharpSymbols& k, TSNode node) {
  std::size_t arity = 0;
  for_each_child(node, [&](TSNode list) {
    if (!is_kind(list, k.type_parameter_list)) return;
    // Only type_parameter nodes count, so other named children of the list do not raise the arity:
    // `Map<K, V>` gives 2.
    for_each_named_child(list, [&](TSNode parameter) { arity += is_kind(parameter, k.type_parameter) ? 1 : 0; });
  });
  return arity;
}

// A type is named inside its scope (the namespace, or the qualified name of the type declaring it), and a
// generic type carries its arity as .NET names it (`JsonConverter`1`): `JsonConverter` and `JsonConverter<T>`
// are two types and must not share a name.
std::string qualified_type_name(const CSharpSymbols& k, TSNode node, std::string_view scope, std::string_view name) {
  // With scope `N`, `Map<K, V>` becomes ``N.Map`2``. That string is then the scope of its nested
  // types, so a plain Entry inside it is ``N.Map`2.Entry``.
  std::string qualified(scope);
  qualified.append(".").append(name);
  if (const std::size_t arity = generic_arity(k, node); arity > 0) qualified.append("`").append(std::to_string(arity));
  return qualified;
}

// A base as named, generic arguments dropped (List<int> is List), and the simple name with its arity that the
// generic type it names bears (``List`1``), empty for one that is not generic.
struct BaseName {
  std::string name;
  std::string generic;
};

std::vector<BaseName> bases_of(const CSharpSymbols& k, TSNode node, std::string_view source) {
  std::vector<BaseName> bases;
  for_each_child(node, [&](TSNode list) {
    if (!is_kind(list, k.base_list)) return;
    for_each_named_child(list, [&](TSNode base) {
      // Arguments passed to a base constructor, as in `record B(int X) : A(X)`, name no type.
      if (is_kind(base, k.argument_list)) return;
      std::string_view text = trim_unicode_space(node_text(base, source));
      // The generic name is taken from the whole text, before the cut below drops the arguments.
      // `N.List<int>` gives the generic name ``List`1`` and the plain name `N.List`, which keeps
      // its dotted prefix.
      BaseName named{{}, written_type_arguments(text) > 0 ? generic_simple_name(text) : std::string()};
      if (const std::size_t angle = text.find('<'); angle != std::string_view::npos) {
        text = trim_unicode_space(text.substr(0, angle));
      }
      named.name = std::string(text);
      bases.push_back(std::move(named));
    });
  });
  return bases;
}

void add_base_relation(ParseResult& result, std::string_view type_name, std::string_view generic_type_name,
                       std::string_view kind, const BaseName& base) {
  TypeRelation relation;
  relation.type_name = std::string(type_name);
  relation.kind = std::string(kind);
  // The target is the base as the source writes it; nothing here resolves it to a declared type.
  // The two generic names may be empty.
  relation.target = base.name;
  relation.generic_type_name = std::string(generic_type_name);
  relation.generic_target = base.generic;
  result.type_relations.push_back(std::move(relation));
}

void using_directive(CSharpWalk& walk, TSNode node) {
  const CSharpSymbols& k = walk.k;
  const TSNode alias = ts_node_child_by_field_id(node, k.field_name);
  std::optional<std::string_view> imported;
  for_each_named_child(node, [&](TSNode child) {
    if (imported) return;
    // With an alias, as in `using Json = System.Text.Json;`, the first named child other than the
    // alias is the import. Without one, the first identifier or qualified name is taken.
    if (!ts_node_is_null(alias)) {
      if (!ts_node_eq(child, alias)) imported = node_text(child, walk.source);
    } else if (is_kind(child, k.identifier) || is_kind(child, k.qualified_name)) {
      imported = node_text(child, walk.source);
    }
  });
  if (imported) walk.file.imports.emplace_back(*imported);
}

void namespace_declaration(CSharpWalk& walk, TSNode node, std::string_view namespace_name) {
  const CSharpSymbols& k = walk.k;
  std::optional<std::string_view> own;
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, k.identifier) || is_kind(child, k.qualified_name)) {
      // The name stands before the members in the source, so it is set by the time they are
      // reached. It is a view into the source and stays valid through the recursion.
      own = node_text(child, walk.source);
    } else if (is_kind(child, k.declaration_list)) {
      const std::string_view inner = own.value_or(namespace_name);
      for_each_child(child, [&](TSNode member) { walk_csharp_node(walk, member, inner); });
    } else if (ts_node_is_named(child) && own) {
      // Reached by members that are direct children of the namespace node, as after `namespace
      // N;`. Requiring `own` leaves out named nodes that stand before the name, such as comments.
      walk_csharp_node(walk, child, *own);
    }
  });
}

bool is_preprocessor_block(const CSharpSymbols& k, TSSymbol kind) {
  // Counting elif and else as blocks lets the recursion go on into the later branches when it
  // meets them inside an if.
  return kind == k.preproc_if || kind == k.preproc_elif || kind == k.preproc_else;
}

// One member of a type body. A preprocessor block's members are members too, in every branch as the grammar
// parses them: which symbols a build defines is not known here, and a definition in any branch is in the source.
void type_member(CSharpWalk& walk, TSNode member, const std::string& qualified, TypeRelation& inherent) {
  const CSharpSymbols& k = walk.k;
  const TSSymbol kind = ts_node_symbol(member);
  if (k.is_function_member(kind)) {
    ParsedFunction function = csharp_function_info(walk, member, qualified);
    // This copy must be made before the next line moves the function into the results.
    inherent.methods.push_back(function);
    walk.result.functions.push_back(std::move(function));
  } else if (kind == k.field_declaration) {
    csharp_field_info(walk, member, qualified);
  } else if (kind == k.property_declaration) {
    csharp_property_info(walk, member, qualified);
  } else if (k.is_type_declaration(kind)) {
    const OpenNesting level(walk.nesting, member);
    // When the bound refuses the level, the nested type and all it contains give no records, but
    // the members after it are still visited.
    if (level.entered()) csharp_type_info(walk, member, qualified);
  } else if (kind == k.enum_declaration) {
    csharp_enum_info(walk, member, qualified);
  } else if (is_preprocessor_block(k, kind)) {
    const OpenNesting level(walk.nesting, member);
    if (!level.entered()) return;
    // The same `inherent` is passed on, so methods from every branch end up in the one relation of
    // the type.
    for_each_named_child(member, [&](TSNode inner) { type_member(walk, inner, qualified, inherent); });
  }
}

void type_body(CSharpWalk& walk, TSNode node, const std::string& qualified) {
  const CSharpSymbols& k = walk.k;
  TypeRelation inherent;
  for_each_child(node, [&](TSNode body) {
    if (!is_kind(body, k.declaration_list)) return;
    for_each_child(body, [&](TSNode member) { type_member(walk, member, qualified, inherent); });
  });
  // A type without a body, or with only fields, properties and nested types, gets no inherent
  // relation. Nested types fill their own relation and push it earlier, during the loop above.
  if (inherent.methods.empty()) return;
  inherent.type_name = qualified;
  inherent.kind = "inherent";
  walk.result.type_relations.push_back(std::move(inherent));
}

}  // namespace

void walk_csharp_node(CSharpWalk& walk, TSNode node, std::string_view namespace_name) {
  const CSharpSymbols& k = walk.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.using_directive) {
    using_directive(walk, node);
  } else if (k.is_type_declaration(kind)) {
    csharp_type_info(walk, node, namespace_name);
  } else if (kind == k.enum_declaration) {
    csharp_enum_info(walk, node, namespace_name);
  } else if (kind == k.global_statement || kind == k.namespace_declaration ||
             kind == k.file_scoped_namespace_declaration || is_preprocessor_block(k, kind)) {
    const OpenNesting level(walk.nesting, node);
    if (!level.entered()) return;
    if (kind == k.global_statement || is_preprocessor_block(k, kind)) {
      // These wrappers declare no scope, so their children keep the namespace that came in.
      for_each_named_child(node, [&](TSNode child) { walk_csharp_node(walk, child, namespace_name); });
    } else {
      namespace_declaration(walk, node, namespace_name);
    }
  }
}

void csharp_type_info(CSharpWalk& walk, TSNode node, std::string_view scope) {
  const CSharpSymbols& k = walk.k;
  const std::string_view source = walk.source;
  const std::string name(csharp_name(k, node, source).value_or("unknown"));
  // The arity suffix decides generic_name below. ``N.ClassMap`1`` does not end with ClassMap, so
  // the part after the last dot before the last backtick is taken, ``ClassMap`1``. A plain type
  // nested in a generic one, ``N.Outer`1.Inner``, ends with its own name and gets an empty string.
  const std::string qualified = qualified_type_name(k, node, scope, name);
  const std::vector<BaseName> bases = bases_of(k, node, source);
  // A generic type's simple name with its arity, as its methods' owner ends (``ClassMap`1``).
  const std::string generic_name =
      qualified.ends_with(name) ? std::string() : qualified.substr(qualified.rfind('.', qualified.rfind('`')) + 1);
  const std::vector<std::string> attributes = csharp_attributes(k, node, source);
  std::optional<std::string> docstring = csharp_doc_comment(k, node, source);
  std::optional<std::string> type_parameters;
  if (auto parameters = child_text_unbracketed(node, source, "type_parameter_list")) {
    type_parameters = std::string(*parameters);
  }
  const std::string_view visibility = csharp_visibility(k, node, source, "internal");

  if (is_kind(node, k.interface_declaration)) {
    ParsedInterface record;
    record.name = name;
    record.qualified_name = qualified;
    record.kind = "interface";
    record.visibility = std::string(visibility);
    record.file_path = std::string(walk.file_path);
    record.docstring = std::move(docstring);
    record.type_parameters = std::move(type_parameters);
    record.line_number = start_line_of(node);
    record.end_line = last_line_of(node);
    walk.result.interfaces.push_back(std::move(record));
    // An interface can only inherit other interfaces, so each base is an "extends" whatever its
    // position.
    for (const BaseName& base : bases) add_base_relation(walk.result, name, generic_name, "extends", base);
  } else {
    ParsedClass record;
    record.name = name;
    record.qualified_name = qualified;
    // Whatever is not a struct_declaration becomes "class" here, and that includes records.
    record.kind = is_kind(node, k.struct_declaration) ? "struct" : "class";
    record.visibility = std::string(visibility);
    record.file_path = std::string(walk.file_path);
    for (const BaseName& base : bases) record.bases.push_back(base.name);
    record.docstring = std::move(docstring);
    record.type_parameters = std::move(type_parameters);
    if (!attributes.empty()) record.extra.set_texts("decorators", attributes);
    for (const auto& [modifier, key] : {std::pair{"abstract", "is_abstract"}, std::pair{"sealed", "is_sealed"},
                                        std::pair{"partial", "is_partial"}}) {
      // A flag is written only when the modifier is present, so a missing key means that this
      // declaration does not state it.
      if (csharp_has_modifier(k, node, source, modifier)) record.extra.set_flag(key, true);
    }
    record.line_number = start_line_of(node);
    record.end_line = last_line_of(node);
    walk.result.classes.push_back(std::move(record));
    for (std::size_t i = 0; i < bases.size(); ++i) {
      // Position alone picks the kind, as C# puts a base class first: `class Writer : Stream,
      // IDisposable` extends Stream and implements IDisposable.
      add_base_relation(walk.result, name, generic_name, i == 0 ? "extends" : "implements", bases[i]);
    }
  }
  // The body comes after the type's own record, so an outer type precedes the types nested in it.
  // Nested types append to the same vectors, so no reference into walk.result may be held across
  // this call.
  type_body(walk, node, qualified);
}

}  // namespace vantrel::ingest::csharp
