#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::rust {

// The node kinds and fields of the Rust grammar that the parser reads, resolved once to the grammar's numeric
// ids so that the walks compare integers instead of kind names.
struct RustSymbols {
  // named kinds
  TSSymbol attribute_item, block, block_comment, call_expression, const_item, crate, declaration_list,
      enum_item, enum_variant, enum_variant_list, field_declaration, field_declaration_list, field_expression,
      field_identifier, function_item, function_modifiers, function_signature_item, generic_function,
      generic_type, identifier, impl_item, line_comment, macro_definition, macro_invocation, macro_rule, mod_item,
      ordered_field_declaration_list, parameter, parameters, scoped_identifier, scoped_type_identifier,
      scoped_use_list, self, self_parameter, static_item, struct_item, super, token_tree, trait_item, type_item,
      type_identifier, type_parameters, use_as_clause, use_declaration, use_list, use_wildcard,
      variadic_parameter, visibility_modifier;
  // named kinds of bodies: the patterns that bind local names and the expressions whose type is plain
  TSSymbol closure_parameters, for_expression, let_condition, let_declaration, match_pattern, primitive_type,
      raw_string_literal, reference_type, shorthand_field_identifier, string_literal, struct_expression,
      struct_pattern, tuple_struct_pattern, type_parameter;
  // anonymous tokens
  TSSymbol arrow, async_keyword, colon, equals, fn_keyword, for_keyword;
  // fields
  TSFieldId field_alias, field_arguments, field_field, field_function, field_macro, field_name, field_path,
      field_pattern, field_right, field_type, field_value;

  // The table of the compiled-in Rust grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const RustSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::rust
