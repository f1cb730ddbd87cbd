#pragma once

#include <tree_sitter/api.h>

#include <cstdint>

namespace vantrel::ingest::cpp {

// The two dialects one parser serves. Besides the grammar, the dialect decides only the separator that joins a
// scope and a name in qualified names.
enum class Flavour : std::uint8_t { c, cpp };

inline constexpr const char* separator_of(Flavour flavour) { return flavour == Flavour::cpp ? "::" : "/"; }

// Every named node kind the C and C++ walks read. The C grammar lacks the C++-only kinds; in the C table those
// hold kAbsentKind, which no node carries, so the shared builders need no dialect test of their own.
#define VANTREL_CPP_KINDS(X)                                                                                      \
  X(access_specifier) X(alias_declaration) X(array_declarator) X(base_class_clause) X(call_expression) X(case_statement)               \
  X(catch_clause) X(class_specifier) X(comment) X(compound_statement) X(conditional_expression) X(declaration)    \
  X(declaration_list) X(destructor_name) X(do_statement) X(enum_specifier) X(enumerator) X(enumerator_list)      \
  X(field_declaration) X(field_declaration_list) X(field_expression) X(field_identifier) X(field_initializer_list) \
  X(for_range_loop)                                                                                              \
  X(for_statement) X(friend_declaration) X(function_declarator) X(function_definition) X(identifier) X(if_statement) \
  X(initializer_list)                                                                                            \
  X(init_declarator) X(lambda_expression) X(linkage_specification) X(namespace_definition)                      \
  X(namespace_identifier) X(operator_name) X(optional_parameter_declaration) X(parameter_declaration)            \
  X(parameter_list) X(parenthesized_declarator) X(pointer_declarator) X(preproc_arg) X(preproc_def)             \
  X(preproc_elif) X(preproc_else) X(preproc_if) X(preproc_ifdef) X(preproc_include) X(primitive_type)           \
  X(qualified_identifier) X(reference_declarator) X(sized_type_specifier) X(storage_class_specifier)             \
  X(string_literal) X(struct_specifier) X(system_lib_string) X(template_declaration) X(template_function)        \
  X(template_method) X(template_parameter_list) X(template_type) X(type_definition) X(type_identifier)           \
  X(type_qualifier) X(union_specifier) X(using_declaration) X(variadic_parameter_declaration) X(virtual_specifier) \
  X(try_statement) X(while_statement) X(assignment_expression) X(binary_expression) X(new_expression)            \
  X(pointer_expression) X(subscript_expression) X(update_expression) X(labeled_statement) X(init_statement)     \
  X(else_clause) X(preproc_elifdef)

struct CppSymbols {
#define VANTREL_CPP_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_CPP_KINDS(VANTREL_CPP_KIND_FIELD)
#undef VANTREL_CPP_KIND_FIELD
  // A variadic parameter is a named kind in C; C++ writes it as a bare "..." token.
  TSSymbol variadic_parameter = 0, ellipsis_token = 0;
  TSFieldId field_name = 0, field_field = 0, field_argument = 0, field_arguments = 0, field_declarator = 0;
  TSFieldId field_type = 0, field_value = 0, field_operator = 0;
  // C has no qualified names; its table leaves the field 0.
  TSFieldId field_scope = 0;
  // Whether a class's member list may hold a function's definition: the C grammar's holds fields and
  // directives only.
  bool members_define_functions = false;

  // The table of the dialect's compiled-in grammar, resolved on first use and then only read. A grammar of an
  // ABI the runtime cannot read, or a C++ grammar lacking a kind, is a fault of the build.
  static const CppSymbols& get(Flavour flavour);
};

// The symbol every syntax-error node carries, in every grammar.
inline constexpr TSSymbol kErrorKind = static_cast<TSSymbol>(-1);

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

// A preprocessor conditional or one of its later branches; the walks read every branch.
inline bool is_conditional(const CppSymbols& k, TSSymbol kind) {
  return kind == k.preproc_if || kind == k.preproc_ifdef || kind == k.preproc_elif || kind == k.preproc_else;
}

}  // namespace vantrel::ingest::cpp
