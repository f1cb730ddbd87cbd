#include "parsers/cpp/cpp_walk.hpp"

#include <optional>
#include <string>

#include "parsers/cpp/cpp_class_info.hpp"
#include "parsers/cpp/cpp_enum_info.hpp"
#include "parsers/cpp/cpp_function_info.hpp"
#include "parsers/cpp/cpp_names.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::cpp {
namespace {

void cpp_include(const CppContext& context, TSNode node) {
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, context.k.system_lib_string)) {
      context.file.imports.emplace_back(node_text(child, context.source));
    } else if (is_kind(child, context.k.string_literal)) {
      std::string_view text = node_text(child, context.source);
      while (text.starts_with('"')) text.remove_prefix(1);
      while (text.ends_with('"')) text.remove_suffix(1);
      context.file.imports.emplace_back(text);
    }
  });
}

// The includes of a region the grammar could not parse, for a region nested past the walk's bound. It may nest
// to any depth, so it is walked with a cursor.
void recover_error_includes(CppContext& context, TSNode node) {
  const CppSymbols& k = context.k;
  walk_subtree(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.preproc_include) {
      cpp_include(context, child);
      return false;
    }
    return kind == kErrorKind || kind == k.declaration_list || kind == k.linkage_specification;
  });
}

void cpp_macro_constant(CppContext& context, TSNode node, std::string_view scope) {
  const TSNode name = ts_node_child_by_field_id(node, context.k.field_name);
  if (ts_node_is_null(name)) return;
  std::optional<std::string_view> value;
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, context.k.preproc_arg)) value = node_text(child, context.source);
  });
  ParsedConstant constant;
  constant.name = std::string(node_text(name, context.source));
  constant.qualified_name.append(scope).append(context.separator()).append(constant.name);
  constant.kind = "constant";
  constant.visibility = "public";
  constant.file_path = std::string(context.file_path);
  if (value) constant.value_preview = std::string(utf8_first_chars(trim_unicode_space(*value), 100));
  constant.line_number = line_of(node);
  context.result.constants.push_back(std::move(constant));
}

// `using string_view = basic_string_view<char>;`: a call on a value of the alias reaches the methods of the
// class it names, so the alias is recorded as standing for that class, written with its arguments where it
// has them (what a member of the class states as one of its parameters is the argument in that place).
void cpp_type_alias(CppContext& context, TSNode node) {
  const TSNode name = ts_node_child_by_field_id(node, context.k.field_name);
  const TSNode type = ts_node_child_by_field_id(node, context.k.field_type);
  if (ts_node_is_null(name) || ts_node_is_null(type)) return;
  const std::string_view written = node_text(type, context.source);
  std::string target = cpp_class_name(written);
  if (target.empty()) return;
  if (written.find('<') != std::string_view::npos && written.find('*') == std::string_view::npos &&
      written.find('&') == std::string_view::npos) {
    target.assign(written);
  }
  context.result.type_relations.push_back(
      TypeRelation{std::string(node_text(name, context.source)), "alias", {}, std::move(target)});
}

using Walk = void (*)(CppContext&, TSNode, std::string_view);

// A region the grammar could not parse. Error recovery leaves whole definitions inside it (a class, a function
// whose start an unbalanced `#if` swallowed), so its children are walked like the file's own; pieces it could
// not join into a definition match no rule and are passed over. A namespace body whose header it swallowed is
// walked in the enclosing scope.
void walk_error_region(CppContext& context, TSNode node, std::string_view scope, Walk walk) {
  OpenNesting open(context.nesting, node);
  if (!open.entered()) {
    recover_error_includes(context, node);
    return;
  }
  for_each_child(node, [&](TSNode child) {
    if (is_kind(child, context.k.declaration_list)) {
      walk_error_region(context, child, scope, walk);
    } else {
      walk(context, child, scope);
    }
  });
}

// Whether a type specifier standing in a declaration declares its type. A specifier with a body defines it and
// one standing alone (`struct node;`, `class Parser;`) declares it ahead; every other bodiless specifier
// (`struct point origin;`, `struct node *make(void);`) only uses a type declared elsewhere. A use is no
// declaration of the type: recording it would give each file that names the type a type record of its own.
bool declares_type(const CppSymbols& k, TSNode declaration, TSNode specifier) {
  if (!ts_node_is_null(first_child_of(specifier, k.field_declaration_list)) ||
      !ts_node_is_null(first_child_of(specifier, k.enumerator_list))) {
    return true;
  }
  bool alone = true;
  for_each_child(declaration, [&](TSNode child) {
    alone = !ts_node_is_named(child) || ts_node_eq(child, specifier) || is_kind(child, k.comment);
    return alone;
  });
  return alone;
}

void cpp_declaration(CppContext& context, TSNode node, std::string_view scope) {
  const CppSymbols& k = context.k;
  bool handled = false;
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (cpp_type_kind(k, kind) == nullptr && kind != k.enum_specifier) return true;
    if (!declares_type(k, node, child)) return false;
    if (kind == k.enum_specifier) {
      cpp_enum_info(context, child, scope);
    } else {
      cpp_class_info(context, child, scope);
    }
    handled = true;
    return false;
  });
  if (handled || !declares_function(k, node) || heads_annotated_definition(k, node, context.source)) return;
  context.result.functions.push_back(cpp_function_info(context, node, scope, false, std::nullopt));
}

void cpp_namespace(CppContext& context, TSNode node, std::string_view scope) {
  const std::optional<std::string_view> name = cpp_name(context.k, node, context.k.namespace_identifier, context.source);
  std::string body_scope(scope);
  if (name) {
    context.file.submodules.emplace_back(*name);
    body_scope.append("::").append(*name);
  }
  for_each_child(node, [&](TSNode child) {
    if (!is_kind(child, context.k.declaration_list)) return;
    for_each_member(context, child, [&](TSNode member) { walk_cpp_node(context, member, body_scope); });
  });
}

// `FMT_BEGIN_NAMESPACE namespace detail { ... }`: an object-like macro before `namespace` makes the grammar read
// the macro as a return type, `namespace` as the name of a function and the namespace's body as its block. Such
// a definition is walked as the namespace it is, so that what the namespace holds is recorded; false for any
// other function definition.
bool macro_headed_namespace(CppContext& context, TSNode node, std::string_view scope) {
  const CppSymbols& k = context.k;
  const TSNode declarator = ts_node_child_by_field_id(node, k.field_declarator);
  if (ts_node_is_null(declarator) || !is_kind(declarator, k.identifier) ||
      node_text(declarator, context.source) != "namespace") {
    return false;
  }
  const TSNode body = first_child_of(node, k.compound_statement);
  if (ts_node_is_null(body)) return false;
  std::string body_scope(scope);
  for_each_child(node, [&](TSNode child) {
    if (ts_node_symbol(child) != kErrorKind) return true;
    const TSNode name = first_child_of(child, k.identifier);
    if (ts_node_is_null(name)) return true;
    context.file.submodules.emplace_back(node_text(name, context.source));
    body_scope.append("::").append(node_text(name, context.source));
    return false;
  });
  OpenNesting open(context.nesting, node);
  if (!open.entered()) return true;
  for_each_member(context, body, [&](TSNode member) { walk_cpp_node(context, member, body_scope); });
  return true;
}

void cpp_template(CppContext& context, TSNode node, std::string_view scope) {
  const CppSymbols& k = context.k;
  const std::optional<std::string_view> parameters =
      child_text_unbracketed(node, context.source, "template_parameter_list");
  const std::size_t functions_before = context.result.functions.size();
  const std::size_t classes_before = context.result.classes.size();
  for_each_member(context, node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // An alias template (`template <typename... T> using result = expected<data<T...>>;`) stands for its
    // class as a plain alias does.
    if (kind == k.declaration || kind == k.class_specifier || kind == k.struct_specifier ||
        kind == k.function_definition || kind == k.alias_declaration) {
      walk_cpp_node(context, child, scope);
    }
  });
  if (!parameters) return;
  auto& functions = context.result.functions;
  // A member template of a class template has both heads' parameters (`template <typename T> void
  // push_back(const named_arg<T, char>&)` in `arg_store<Context>`): its own, which an inner head wrote first,
  // and the class's.
  for (std::size_t i = functions_before; i < functions.size(); ++i) {
    functions[i].extra.set_flag("is_template", true);
    if (functions[i].type_parameters) {
      functions[i].type_parameters->append(", ").append(*parameters);
    } else {
      functions[i].type_parameters = std::string(*parameters);
    }
  }
  auto& classes = context.result.classes;
  for (std::size_t i = classes_before; i < classes.size(); ++i) classes[i].type_parameters = std::string(*parameters);
}

// An `extern "C"` block, walked with the file's own walk. A C file has them too, behind `#ifdef __cplusplus`;
// the grammar then often reads the rest of the file into the block, so its body must be walked like the file.
void cpp_linkage(CppContext& context, TSNode node, std::string_view scope, Walk walk) {
  const CppSymbols& k = context.k;
  const std::size_t functions_before = context.result.functions.size();
  for_each_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.declaration || kind == k.function_definition) {
      walk(context, child, scope);
    } else if (kind == k.declaration_list) {
      for_each_child(child, [&](TSNode member) { walk(context, member, scope); });
    }
  });
  auto& functions = context.result.functions;
  for (std::size_t i = functions_before; i < functions.size(); ++i) {
    functions[i].extra.set_flag("is_ffi", true);
    functions[i].extra.set_text("ffi_kind", "extern_c");
  }
}

// Whether the walk records what `node` holds (CppContext::wanted). A definition split at an annotation macro
// stands where its head does. Types are always read: the first definition of a type name is the one its record
// keeps (add_type_record), and a later one read alone would take its place. So are includes: they are facts of
// the file, whatever lines a reading records definitions on.
bool wanted(const CppContext& context, TSNode node) {
  if (context.wanted == nullptr || (*context.wanted)(node)) return true;
  const CppSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == k.function_definition) {
    const TSNode head = annotated_definition_head(context, node);
    return !ts_node_is_null(head) && (*context.wanted)(head);
  }
  return kind != k.declaration && kind != kErrorKind && kind != k.preproc_def;
}

// Marks the walk as inside a node whose members it does not read, until the walk leaves that node.
class TypesOnlyScope {
 public:
  TypesOnlyScope(CppContext& context, bool types_only) : context_(context), was_(context.types_only) {
    context_.types_only = was_ || types_only;
  }
  ~TypesOnlyScope() { context_.types_only = was_; }
  TypesOnlyScope(const TypesOnlyScope&) = delete;
  TypesOnlyScope& operator=(const TypesOnlyScope&) = delete;

 private:
  CppContext& context_;
  bool was_;
};

}  // namespace

void walk_cpp_node(CppContext& context, TSNode node, std::string_view scope) {
  if (!wanted(context, node)) return;
  const TypesOnlyScope types_only(context, context.wanted != nullptr && !(*context.wanted)(node));
  const CppSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == kErrorKind) {
    walk_error_region(context, node, scope, walk_cpp_node);
  } else if (kind == k.preproc_include) {
    cpp_include(context, node);
  } else if (kind == k.preproc_def) {
    cpp_macro_constant(context, node, scope);
  } else if (kind == k.function_definition) {
    if (!macro_headed_namespace(context, node, scope)) {
      context.result.functions.push_back(cpp_function_info(context, node, scope, false, std::nullopt));
    }
  } else if (kind == k.declaration) {
    cpp_declaration(context, node, scope);
  } else if (cpp_type_kind(k, kind) != nullptr) {
    cpp_class_info(context, node, scope);
  } else if (kind == k.enum_specifier) {
    cpp_enum_info(context, node, scope);
  } else if (kind == k.type_definition) {
    cpp_typedef_info(context, node, scope);
  } else if (kind == k.using_declaration) {
    const TSNode name = first_child_of(node, k.qualified_identifier);
    if (!ts_node_is_null(name)) context.file.imports.emplace_back(node_text(name, context.source));
  } else if (kind == k.alias_declaration) {
    cpp_type_alias(context, node);
  } else if (is_conditional(k, kind) || kind == k.namespace_definition || kind == k.template_declaration ||
             kind == k.linkage_specification) {
    OpenNesting open(context.nesting, node);
    if (!open.entered()) return;
    if (kind == k.namespace_definition) {
      cpp_namespace(context, node, scope);
    } else if (kind == k.template_declaration) {
      cpp_template(context, node, scope);
    } else if (kind == k.linkage_specification) {
      cpp_linkage(context, node, scope, walk_cpp_node);
    } else {
      for_each_member(context, node, [&](TSNode child) { walk_cpp_node(context, child, scope); });
    }
  }
}

void walk_c_node(CppContext& context, TSNode node, std::string_view scope) {
  if (!wanted(context, node)) return;
  const CppSymbols& k = context.k;
  const TSSymbol kind = ts_node_symbol(node);
  if (kind == kErrorKind) {
    walk_error_region(context, node, scope, walk_c_node);
  } else if (kind == k.preproc_include) {
    cpp_include(context, node);
  } else if (kind == k.preproc_def) {
    cpp_macro_constant(context, node, scope);
  } else if (kind == k.function_definition) {
    context.result.functions.push_back(cpp_function_info(context, node, scope, false, std::nullopt));
  } else if (kind == k.declaration) {
    for_each_child(node, [&](TSNode child) {
      const TSSymbol child_kind = ts_node_symbol(child);
      if ((child_kind == k.struct_specifier || child_kind == k.union_specifier) && declares_type(k, node, child)) {
        c_struct_info(context, child, scope);
      } else if (child_kind == k.enum_specifier && declares_type(k, node, child)) {
        cpp_enum_info(context, child, scope);
      }
    });
  } else if (kind == k.struct_specifier || kind == k.union_specifier) {
    c_struct_info(context, node, scope);
  } else if (kind == k.enum_specifier) {
    cpp_enum_info(context, node, scope);
  } else if (kind == k.type_definition) {
    cpp_typedef_info(context, node, scope);
  } else if (is_conditional(k, kind) || kind == k.linkage_specification) {
    OpenNesting open(context.nesting, node);
    if (!open.entered()) return;
    if (kind == k.linkage_specification) {
      cpp_linkage(context, node, scope, walk_c_node);
    } else {
      for_each_member(context, node, [&](TSNode child) { walk_c_node(context, child, scope); });
    }
  }
}

}  // namespace vantrel::ingest::cpp
