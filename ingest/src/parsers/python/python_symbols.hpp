#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::python {

// The node kinds and fields of the Python grammar that the parser reads, resolved once to the grammar's
// numeric ids so that the walks compare integers instead of kind names. Named and anonymous kinds with the
// same spelling (the node "type" and the keyword "type") have different ids.
struct PythonSymbols {
  // named kinds
  TSSymbol aliased_import, argument_list, assignment, attribute, block, boolean_operator, call, case_clause,
      class_definition, comment, conditional_expression, decorated_definition, decorator, default_parameter,
      dictionary_comprehension, dictionary_splat_pattern, elif_clause, except_clause, expression_statement,
      for_statement, function_definition, generator_expression, identifier, if_statement, import_from_statement,
      import_statement, keyword_argument, lambda, list, list_comprehension, list_splat_pattern, parameters,
      set_comprehension, string, subscript, type, type_alias_statement, type_parameter, typed_default_parameter,
      typed_parameter, while_statement, generic_type, augmented_assignment, named_expression, for_in_clause,
      as_pattern, global_statement, nonlocal_statement, pattern_list, tuple_pattern, list_pattern,
      relative_import, import_prefix, dotted_name, wildcard_import, lambda_parameters, with_statement,
      integer, float_literal, dictionary, set, tuple, concatenated_string,
      parenthesized_expression, list_splat, future_import_statement, module, else_clause, finally_clause,
      try_statement, match_statement;
  // anonymous tokens
  TSSymbol equals, arrow, colon, async_keyword, def_keyword;
  // fields
  TSFieldId field_name, field_module_name, field_arguments, field_value, field_left, field_right, field_alias,
      field_function, field_object, field_attribute, field_type, field_parameters, field_body;

  // The table of the compiled-in Python grammar, built on first use and then only read. A grammar of an ABI
  // the runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const PythonSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::python
