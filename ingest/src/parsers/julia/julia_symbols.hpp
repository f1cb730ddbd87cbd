#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::julia {

// Every node kind the Julia walks read, resolved once to the grammar's numeric ids.
#define VANTREL_JULIA_KINDS(X)                                                                                 \
  X(abstract_definition) X(argument_list) X(arrow_function_expression) X(assignment) X(binary_expression)      \
  X(block_comment) X(call_expression) X(compound_statement) X(const_statement) X(do_clause) X(else_clause)     \
  X(elseif_clause) X(export_statement) X(field_expression) X(for_clause) X(for_statement)                     \
  X(function_definition) X(identifier) X(if_clause) X(if_statement) X(line_comment) X(import_alias) X(import_path) X(import_statement) X(interpolation_expression)               \
  X(macro_argument_list) X(macro_definition) X(macro_identifier) X(macrocall_expression) X(module_definition)  \
  X(named_argument) X(parametrized_type_expression) X(scoped_identifier) X(selected_import) X(signature)       \
  X(splat_expression) X(string_literal) X(struct_definition) X(type_head) X(typed_expression)                  \
  X(using_statement) X(where_expression) X(boolean_literal) X(catch_clause) X(character_literal)                \
  X(compound_assignment_expression) X(float_literal) X(for_binding) X(index_expression) X(integer_literal)      \
  X(let_binding) X(matrix_expression) X(named_field) X(open_tuple) X(parenthesized_expression)                 \
  X(quote_expression) X(range_expression) X(return_statement) X(tuple_expression) X(unary_typed_expression) X(vector_expression)

struct JuliaSymbols {
#define VANTREL_JULIA_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_JULIA_KINDS(VANTREL_JULIA_KIND_FIELD)
#undef VANTREL_JULIA_KIND_FIELD
  TSSymbol mutable_keyword = 0;
  TSSymbol operator_ = 0;  // the kind "operator"
  TSFieldId field_condition = 0;

  // The table of the compiled-in Julia grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const JuliaSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return !ts_node_is_null(node) && ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::julia
