#pragma once

#include <tree_sitter/api.h>

#include "parsers/grammar.hpp"

namespace vantrel::ingest::typescript {

// The node kinds, tokens and fields of the TypeScript, TSX and JavaScript grammars that the parser reads,
// resolved once per grammar to that grammar's numeric ids, so that the walks compare integers instead of kind
// names. A kind that a grammar does not have by design (interfaces in JavaScript, "field_definition" in
// TypeScript) holds kAbsentKind, which no node of a tree carries; any other missing kind is a fault of the build.
struct TsSymbols {
  // named kinds
  TSSymbol abstract_class_declaration, accessibility_modifier, arguments, arrow_function, as_expression,
      call_expression, class_, class_body, class_declaration, class_heritage, comment, decorator, enum_assignment,
      enum_body, enum_declaration, export_clause, export_specifier, export_statement, extends_clause,
      extends_type_clause, field_definition, formal_parameters, function_declaration, function_expression,
      generator_function, generator_function_declaration, generic_type, identifier, implements_clause,
      import_statement, interface_body, interface_declaration, internal_module, jsx_expression,
      lexical_declaration, member_expression, method_definition, method_signature, module, new_expression,
      non_null_expression, object_type, optional_parameter, parenthesized_expression, property_identifier,
      public_field_definition, required_parameter, rest_pattern, satisfies_expression, statement_block, string,
      type_alias_declaration, type_annotation, type_identifier, type_parameters, variable_declaration,
      variable_declarator;
  // kinds read for import bindings, local names and stated receiver types
  TSSymbol array, array_pattern, assignment_pattern, catch_clause, for_in_statement, import_clause, import_specifier, named_imports, namespace_export, namespace_import, number, object, object_assignment_pattern, object_pattern, pair, pair_pattern, regex, shorthand_property_identifier_pattern, template_string, array_type, nested_type_identifier, parenthesized_type, predefined_type, readonly_type, tuple_type, type_parameter, union_type, super_, this_;
  // kinds read for the fields a constructor assigns
  TSSymbol assignment_expression, expression_statement;
  // the operator expression a default export may guard its function with (`supported && function f() {}`)
  TSSymbol binary_expression;
  // a returned anonymous function, whose calls are the enclosing function's
  TSSymbol return_statement;
  // the names code outside functions writes in an object literal (`{ handler }`)
  TSSymbol shorthand_property_identifier;
  // a method whose key is computed (`[kReset]() {}`) and the call through such a key (`this[kReset]()`)
  TSSymbol computed_property_name, subscript_expression;
  // anonymous tokens
  TSSymbol equals, async_keyword, function_keyword, open_paren, static_keyword;
  // fields
  TSFieldId field_name, field_value, field_body, field_source, field_property, field_object, field_function,
      field_arguments, field_alias, field_key, field_left, field_pattern, field_parameter, field_constructor,
      field_declaration, field_right, field_index;

  // The table of one of the three grammars this parser reads (TypeScript, Tsx or JavaScript), built on the
  // first use and then only read. A grammar whose ABI the runtime cannot read is a fault of the build.
  static const TsSymbols& get(Grammar grammar);
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::typescript
