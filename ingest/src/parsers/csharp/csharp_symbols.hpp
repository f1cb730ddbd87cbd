#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::csharp {

// Every node kind the C# walk reads, resolved once to the grammar's numeric ids.
#define VANTREL_CSHARP_KINDS(X)                                                                                \
  X(argument_list) X(array_type) X(arrow_expression_clause) X(attribute) X(attribute_list) X(base_list)        \
  X(as_expression) X(block) X(cast_expression) X(catch_declaration) X(class_declaration) X(comment) X(constructor_declaration) X(conversion_operator_declaration)       \
  X(declaration_list) X(declaration_expression) X(declaration_pattern) X(destructor_declaration) X(enum_declaration) X(enum_member_declaration)                 \
  X(enum_member_declaration_list) X(field_declaration) X(file_scoped_namespace_declaration) X(foreach_statement) X(generic_name)    \
  X(global_statement) X(identifier) X(implicit_parameter) X(interface_declaration) X(invocation_expression)                          \
  X(lambda_expression) X(local_function_statement) X(member_access_expression) X(method_declaration) X(modifier)                    \
  X(namespace_declaration) X(nullable_type) X(object_creation_expression) X(operator_declaration) X(parameter) \
  X(parameter_list) X(predefined_type) X(preproc_elif) X(preproc_else) X(preproc_if) X(property_declaration)   \
  X(qualified_name) X(record_declaration) X(struct_declaration) X(type_parameter) X(type_parameter_list)       \
  X(using_directive) X(variable_declaration) X(variable_declarator)

struct CSharpSymbols {
#define VANTREL_CSHARP_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_CSHARP_KINDS(VANTREL_CSHARP_KIND_FIELD)
#undef VANTREL_CSHARP_KIND_FIELD
  TSFieldId field_arguments = 0, field_expression = 0, field_left = 0, field_name = 0, field_operator = 0,
            field_parameters = 0, field_returns = 0, field_right = 0, field_type = 0;

  // The table of the compiled-in C# grammar, built on first use and then only read. A grammar that lacks a kind
  // is a fault of the build.
  static const CSharpSymbols& get();

  // The kinds that count as a written type where a member's type is looked for among its children. A type
  // written as a plain identifier is not among them.
  bool is_type_kind(TSSymbol kind) const {
    return kind == array_type || kind == generic_name || kind == nullable_type || kind == qualified_name ||
           kind == predefined_type;
  }
  bool is_type_declaration(TSSymbol kind) const {
    return kind == class_declaration || kind == struct_declaration || kind == record_declaration ||
           kind == interface_declaration;
  }
  // The members that become function records.
  bool is_function_member(TSSymbol kind) const {
    return kind == method_declaration || kind == constructor_declaration || kind == operator_declaration ||
           kind == conversion_operator_declaration || kind == destructor_declaration;
  }
  bool is_body(TSSymbol kind) const { return kind == arrow_expression_clause || kind == block; }
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::csharp
