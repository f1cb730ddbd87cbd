#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::dart {

// Every node kind the Dart walks read, resolved once to the grammar's numeric ids. The pinned grammar is flat
// where other Dart grammars nest: a function's signature and body, a top-level variable's modifier, type and
// names, and a call's callee and argument list are siblings, so the walks pair them up themselves.
#define VANTREL_DART_KINDS(X)                                                                                    \
  X(argument_part) X(class_body) X(class_definition) X(combinator) X(conditional_assignable_selector) X(const_builtin)          \
  X(const_object_expression) X(constant_constructor_signature) X(constructor_signature) X(declaration)           \
  X(enum_body) X(enum_constant) X(enum_declaration) X(extension_body) X(extension_declaration)                   \
  X(extension_type_declaration) X(factory_constructor_signature) X(final_builtin) X(formal_parameter)           \
  X(for_loop_parts) X(formal_parameter_list) X(function_body) X(function_signature) X(function_type) X(getter_signature)          \
  X(identifier) X(identifier_list) X(import_or_export) X(import_specification) X(initialized_identifier) X(initialized_identifier_list)  \
  X(initialized_variable_definition) \
  X(interfaces) X(library_export) X(library_import) \
  X(method_signature) X(mixin_declaration) X(mixins) X(new_expression) X(operator_signature)                    \
  X(optional_formal_parameters) X(part_of_directive) X(redirecting_factory_constructor_signature) X(selector)   \
  X(setter_signature) X(static_final_declaration) X(static_final_declaration_list) X(string_literal)            \
  X(type_alias) X(type_identifier) X(type_parameter) X(unconditional_assignable_selector)

struct DartSymbols {
#define VANTREL_DART_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_DART_KINDS(VANTREL_DART_KIND_FIELD)
#undef VANTREL_DART_KIND_FIELD
  TSFieldId field_body = 0, field_class = 0, field_interfaces = 0, field_name = 0, field_superclass = 0, field_value = 0;

  // The table of the compiled-in Dart grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const DartSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return !ts_node_is_null(node) && ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::dart
