#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::go {

// The node kinds and fields of the Go grammar that the parser reads, resolved once to the grammar's numeric
// ids so that the walks compare integers instead of kind names. Kinds the grammar spells alike under several
// ids ("identifier" for the builtins new and make) resolve to the one public id that nodes report.
struct GoSymbols {
  // named kinds
  TSSymbol array_type, block, call_expression, channel_type, comment, communication_case,
      const_declaration, const_spec, expression_case, expression_list, field_declaration, field_declaration_list,
      field_identifier, func_literal, function_declaration, function_type, identifier, import_declaration,
      import_spec, import_spec_list, interface_type, interpreted_string_literal, map_type,
      method_declaration, method_elem, package_clause, package_identifier, parameter_declaration, parameter_list,
      pointer_type, qualified_type, selector_expression, slice_type, struct_type, type_case, type_declaration,
      type_identifier, type_parameter_list, type_spec, var_declaration, var_spec, variadic_parameter_declaration,
      for_statement, if_statement, blank_identifier, composite_literal, default_case, dot,
      expression_switch_statement, generic_type, parenthesized_expression, range_clause, receive_statement,
      select_statement, short_var_declaration, type_switch_statement, unary_expression, argument_list,
      assignment_statement, keyed_element, literal_element, literal_value, return_statement, index_expression;
  // fields
  TSFieldId field_alias, field_arguments, field_field, field_function, field_left, field_name, field_operand,
      field_parameters, field_path, field_receiver, field_result, field_right, field_type, field_value;

  // The table of the compiled-in Go grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const GoSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::go
