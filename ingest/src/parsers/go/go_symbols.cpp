/*
 * Fills the table of numeric grammar ids that the Go readers compare nodes against. read asks the
 * grammar reader for each kind and field by its spelling, and GoSymbols::get ties that function to
 * the Go grammar and hands out the table by reference. A walk can therefore fetch the table at its
 * start and test nodes by integer comparison.
 */
#include "parsers/go/go_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::go {
namespace {

// The strings must match the grammar's own spelling exactly, since they are the lookup keys. A
// kind or field that a walk needs must be added both to the struct and here.
GoSymbols read(const GrammarReader& r) {
  // Members start at zero, so one that is declared but not assigned below would go unnoticed by
  // the compiler. In tree-sitter, zero is the end-of-input symbol and, among fields, means no
  // field.
  GoSymbols s{};
  s.array_type = r.kind("array_type");
  s.block = r.kind("block");
  s.call_expression = r.kind("call_expression");
  s.channel_type = r.kind("channel_type");
  s.comment = r.kind("comment");
  s.communication_case = r.kind("communication_case");
  s.const_declaration = r.kind("const_declaration");
  s.const_spec = r.kind("const_spec");
  s.expression_case = r.kind("expression_case");
  s.expression_list = r.kind("expression_list");
  s.field_declaration = r.kind("field_declaration");
  s.field_declaration_list = r.kind("field_declaration_list");
  // Struct fields and methods carry this kind and not "identifier", so code that gathers every
  // used name has to ask for both, as GoParser::parse_text does.
  s.field_identifier = r.kind("field_identifier");
  s.func_literal = r.kind("func_literal");
  s.function_declaration = r.kind("function_declaration");
  s.function_type = r.kind("function_type");
  s.identifier = r.kind("identifier");
  s.import_declaration = r.kind("import_declaration");
  s.import_spec = r.kind("import_spec");
  s.import_spec_list = r.kind("import_spec_list");
  s.interface_type = r.kind("interface_type");
  s.interpreted_string_literal = r.kind("interpreted_string_literal");
  s.map_type = r.kind("map_type");
  s.method_declaration = r.kind("method_declaration");
  s.method_elem = r.kind("method_elem");
  s.package_clause = r.kind("package_clause");
  s.package_identifier = r.kind("package_identifier");
  s.parameter_declaration = r.kind("parameter_declaration");
  // Serves parameters, receivers and parenthesised results alike, so which of these a list is
  // follows from the field it was reached by.
  s.parameter_list = r.kind("parameter_list");
  s.pointer_type = r.kind("pointer_type");
  s.qualified_type = r.kind("qualified_type");
  s.selector_expression = r.kind("selector_expression");
  s.slice_type = r.kind("slice_type");
  s.struct_type = r.kind("struct_type");
  s.type_case = r.kind("type_case");
  s.type_declaration = r.kind("type_declaration");
  s.type_identifier = r.kind("type_identifier");
  s.type_parameter_list = r.kind("type_parameter_list");
  s.type_spec = r.kind("type_spec");
  s.var_declaration = r.kind("var_declaration");
  s.var_spec = r.kind("var_spec");
  s.variadic_parameter_declaration = r.kind("variadic_parameter_declaration");
  s.for_statement = r.kind("for_statement");
  s.if_statement = r.kind("if_statement");
  // Together with "dot" this marks the two import forms that read_spec passes over, `_` and `.` in
  // place of an alias.
  s.blank_identifier = r.kind("blank_identifier");
  s.composite_literal = r.kind("composite_literal");
  s.default_case = r.kind("default_case");
  s.dot = r.kind("dot");
  s.expression_switch_statement = r.kind("expression_switch_statement");
  s.generic_type = r.kind("generic_type");
  s.parenthesized_expression = r.kind("parenthesized_expression");
  // Covers `:=` and `=` forms under one kind, as "receive_statement" does, so the kind alone does
  // not tell whether names are declared.
  s.range_clause = r.kind("range_clause");
  s.receive_statement = r.kind("receive_statement");
  s.select_statement = r.kind("select_statement");
  s.short_var_declaration = r.kind("short_var_declaration");
  s.type_switch_statement = r.kind("type_switch_statement");
  s.unary_expression = r.kind("unary_expression");
  s.argument_list = r.kind("argument_list");
  s.assignment_statement = r.kind("assignment_statement");
  s.keyed_element = r.kind("keyed_element");
  s.literal_element = r.kind("literal_element");
  s.literal_value = r.kind("literal_value");
  s.return_statement = r.kind("return_statement");
  s.index_expression = r.kind("index_expression");
  // Fields are numbered apart from kinds, yet TSFieldId and TSSymbol are both 16-bit integers:
  // mixing them up compiles and then compares unrelated ids.
  s.field_alias = r.field("alias");
  s.field_arguments = r.field("arguments");
  s.field_field = r.field("field");
  s.field_function = r.field("function");
  // Shared by short variable declarations, range clauses and receive statements, which lets
  // go_declare_locals fetch their names the same way.
  s.field_left = r.field("left");
  s.field_name = r.field("name");
  s.field_operand = r.field("operand");
  s.field_parameters = r.field("parameters");
  s.field_receiver = r.field("receiver");
  s.field_path = r.field("path");
  s.field_result = r.field("result");
  s.field_right = r.field("right");
  // Optional in a var spec: the lookup gives a null node when no type is stated, and the type is
  // then taken from the value.
  s.field_type = r.field("type");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const GoSymbols& GoSymbols::get() { return grammar_symbols<read, Grammar::Go>(); }

}  // namespace vantrel::ingest::go
