#include "parsers/go/go_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::go {
namespace {

GoSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Go);
  require_readable_grammar(l, "go");
  GoSymbols s{};
  s.array_type = require_symbol(l, "go", "array_type", true);
  s.block = require_symbol(l, "go", "block", true);
  s.call_expression = require_symbol(l, "go", "call_expression", true);
  s.channel_type = require_symbol(l, "go", "channel_type", true);
  s.comment = require_symbol(l, "go", "comment", true);
  s.communication_case = require_symbol(l, "go", "communication_case", true);
  s.const_declaration = require_symbol(l, "go", "const_declaration", true);
  s.const_spec = require_symbol(l, "go", "const_spec", true);
  s.expression_case = require_symbol(l, "go", "expression_case", true);
  s.expression_list = require_symbol(l, "go", "expression_list", true);
  s.field_declaration = require_symbol(l, "go", "field_declaration", true);
  s.field_declaration_list = require_symbol(l, "go", "field_declaration_list", true);
  s.field_identifier = require_symbol(l, "go", "field_identifier", true);
  s.func_literal = require_symbol(l, "go", "func_literal", true);
  s.function_declaration = require_symbol(l, "go", "function_declaration", true);
  s.function_type = require_symbol(l, "go", "function_type", true);
  s.identifier = require_symbol(l, "go", "identifier", true);
  s.import_declaration = require_symbol(l, "go", "import_declaration", true);
  s.import_spec = require_symbol(l, "go", "import_spec", true);
  s.import_spec_list = require_symbol(l, "go", "import_spec_list", true);
  s.interface_type = require_symbol(l, "go", "interface_type", true);
  s.interpreted_string_literal = require_symbol(l, "go", "interpreted_string_literal", true);
  s.map_type = require_symbol(l, "go", "map_type", true);
  s.method_declaration = require_symbol(l, "go", "method_declaration", true);
  s.method_elem = require_symbol(l, "go", "method_elem", true);
  s.package_clause = require_symbol(l, "go", "package_clause", true);
  s.package_identifier = require_symbol(l, "go", "package_identifier", true);
  s.parameter_declaration = require_symbol(l, "go", "parameter_declaration", true);
  s.parameter_list = require_symbol(l, "go", "parameter_list", true);
  s.pointer_type = require_symbol(l, "go", "pointer_type", true);
  s.qualified_type = require_symbol(l, "go", "qualified_type", true);
  s.selector_expression = require_symbol(l, "go", "selector_expression", true);
  s.slice_type = require_symbol(l, "go", "slice_type", true);
  s.struct_type = require_symbol(l, "go", "struct_type", true);
  s.type_case = require_symbol(l, "go", "type_case", true);
  s.type_declaration = require_symbol(l, "go", "type_declaration", true);
  s.type_identifier = require_symbol(l, "go", "type_identifier", true);
  s.type_parameter_list = require_symbol(l, "go", "type_parameter_list", true);
  s.type_spec = require_symbol(l, "go", "type_spec", true);
  s.var_declaration = require_symbol(l, "go", "var_declaration", true);
  s.var_spec = require_symbol(l, "go", "var_spec", true);
  s.variadic_parameter_declaration = require_symbol(l, "go", "variadic_parameter_declaration", true);
  s.for_statement = require_symbol(l, "go", "for_statement", true);
  s.if_statement = require_symbol(l, "go", "if_statement", true);
  s.blank_identifier = require_symbol(l, "go", "blank_identifier", true);
  s.composite_literal = require_symbol(l, "go", "composite_literal", true);
  s.default_case = require_symbol(l, "go", "default_case", true);
  s.dot = require_symbol(l, "go", "dot", true);
  s.expression_switch_statement = require_symbol(l, "go", "expression_switch_statement", true);
  s.generic_type = require_symbol(l, "go", "generic_type", true);
  s.parenthesized_expression = require_symbol(l, "go", "parenthesized_expression", true);
  s.range_clause = require_symbol(l, "go", "range_clause", true);
  s.receive_statement = require_symbol(l, "go", "receive_statement", true);
  s.select_statement = require_symbol(l, "go", "select_statement", true);
  s.short_var_declaration = require_symbol(l, "go", "short_var_declaration", true);
  s.type_switch_statement = require_symbol(l, "go", "type_switch_statement", true);
  s.unary_expression = require_symbol(l, "go", "unary_expression", true);
  s.argument_list = require_symbol(l, "go", "argument_list", true);
  s.assignment_statement = require_symbol(l, "go", "assignment_statement", true);
  s.keyed_element = require_symbol(l, "go", "keyed_element", true);
  s.literal_element = require_symbol(l, "go", "literal_element", true);
  s.literal_value = require_symbol(l, "go", "literal_value", true);
  s.return_statement = require_symbol(l, "go", "return_statement", true);
  s.index_expression = require_symbol(l, "go", "index_expression", true);
  s.field_alias = require_field(l, "go", "alias");
  s.field_arguments = require_field(l, "go", "arguments");
  s.field_field = require_field(l, "go", "field");
  s.field_function = require_field(l, "go", "function");
  s.field_left = require_field(l, "go", "left");
  s.field_name = require_field(l, "go", "name");
  s.field_operand = require_field(l, "go", "operand");
  s.field_parameters = require_field(l, "go", "parameters");
  s.field_receiver = require_field(l, "go", "receiver");
  s.field_path = require_field(l, "go", "path");
  s.field_result = require_field(l, "go", "result");
  s.field_right = require_field(l, "go", "right");
  s.field_type = require_field(l, "go", "type");
  s.field_value = require_field(l, "go", "value");
  return s;
}

}  // namespace

const GoSymbols& GoSymbols::get() {
  static const GoSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::go
