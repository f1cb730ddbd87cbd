#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::php {

// Every node kind the PHP walk reads, resolved once to the grammar's numeric ids.
#define VANTREL_PHP_KINDS(X)                                                                                   \
  X(attribute) X(attribute_group) X(base_clause) X(class_declaration) X(class_interface_clause)                \
  X(compound_statement) X(const_declaration) X(const_element) X(function_call_expression)                      \
  X(function_definition) X(interface_declaration) X(member_call_expression) X(method_declaration) X(name)      \
  X(namespace_definition) X(namespace_name) X(namespace_use_clause) X(namespace_use_declaration)              \
  X(nullsafe_member_call_expression) X(qualified_name) X(relative_name) X(scoped_call_expression)              \
  X(static_modifier) X(trait_declaration) X(visibility_modifier) X(simple_parameter)                              \
  X(property_promotion_parameter) X(named_type) X(optional_type) X(variable_name) X(assignment_expression)      \
  X(reference_assignment_expression) X(augmented_assignment_expression) X(list_literal) X(foreach_statement)   \
  X(catch_clause) X(anonymous_function) X(arrow_function) X(anonymous_class) X(comment) X(member_access_expression)  \
  X(nullsafe_member_access_expression) X(property_declaration) X(property_element) X(expression_statement) \
  X(arguments) X(argument) X(class_constant_access_expression) X(union_type)

struct PhpSymbols {
#define VANTREL_PHP_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_PHP_KINDS(VANTREL_PHP_KIND_FIELD)
#undef VANTREL_PHP_KIND_FIELD
  TSFieldId field_alias = 0, field_attributes = 0, field_body = 0, field_function = 0, field_name = 0,
            field_parameters = 0, field_return_type = 0, field_type = 0, field_object = 0,
            field_left = 0, field_reference_modifier = 0, field_scope = 0, field_right = 0,
            field_arguments = 0;

  // The table of the compiled-in PHP grammar (its full form, which reads text around the PHP tags), built on
  // first use and then only read. A grammar that lacks a kind is a fault of the build.
  static const PhpSymbols& get();

  // The kinds that write a class or namespace name.
  bool is_class_name(TSSymbol kind) const { return kind == qualified_name || kind == relative_name || kind == name; }
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::php
