#include "parsers/python/python_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::python {
namespace {

PythonSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Python);
  require_readable_grammar(l, "python");
  PythonSymbols s{};
  s.aliased_import = require_symbol(l, "python", "aliased_import", true);
  s.argument_list = require_symbol(l, "python", "argument_list", true);
  s.assignment = require_symbol(l, "python", "assignment", true);
  s.attribute = require_symbol(l, "python", "attribute", true);
  s.block = require_symbol(l, "python", "block", true);
  s.boolean_operator = require_symbol(l, "python", "boolean_operator", true);
  s.call = require_symbol(l, "python", "call", true);
  s.case_clause = require_symbol(l, "python", "case_clause", true);
  s.class_definition = require_symbol(l, "python", "class_definition", true);
  s.comment = require_symbol(l, "python", "comment", true);
  s.conditional_expression = require_symbol(l, "python", "conditional_expression", true);
  s.decorated_definition = require_symbol(l, "python", "decorated_definition", true);
  s.decorator = require_symbol(l, "python", "decorator", true);
  s.default_parameter = require_symbol(l, "python", "default_parameter", true);
  s.dictionary_comprehension = require_symbol(l, "python", "dictionary_comprehension", true);
  s.dictionary_splat_pattern = require_symbol(l, "python", "dictionary_splat_pattern", true);
  s.elif_clause = require_symbol(l, "python", "elif_clause", true);
  s.except_clause = require_symbol(l, "python", "except_clause", true);
  s.expression_statement = require_symbol(l, "python", "expression_statement", true);
  s.for_statement = require_symbol(l, "python", "for_statement", true);
  s.function_definition = require_symbol(l, "python", "function_definition", true);
  s.generator_expression = require_symbol(l, "python", "generator_expression", true);
  s.identifier = require_symbol(l, "python", "identifier", true);
  s.if_statement = require_symbol(l, "python", "if_statement", true);
  s.import_from_statement = require_symbol(l, "python", "import_from_statement", true);
  s.import_statement = require_symbol(l, "python", "import_statement", true);
  s.keyword_argument = require_symbol(l, "python", "keyword_argument", true);
  s.lambda = require_symbol(l, "python", "lambda", true);
  s.list = require_symbol(l, "python", "list", true);
  s.list_comprehension = require_symbol(l, "python", "list_comprehension", true);
  s.list_splat_pattern = require_symbol(l, "python", "list_splat_pattern", true);
  s.parameters = require_symbol(l, "python", "parameters", true);
  s.set_comprehension = require_symbol(l, "python", "set_comprehension", true);
  s.string = require_symbol(l, "python", "string", true);
  s.subscript = require_symbol(l, "python", "subscript", true);
  s.type = require_symbol(l, "python", "type", true);
  s.type_alias_statement = require_symbol(l, "python", "type_alias_statement", true);
  s.type_parameter = require_symbol(l, "python", "type_parameter", true);
  s.typed_default_parameter = require_symbol(l, "python", "typed_default_parameter", true);
  s.typed_parameter = require_symbol(l, "python", "typed_parameter", true);
  s.while_statement = require_symbol(l, "python", "while_statement", true);
  s.generic_type = require_symbol(l, "python", "generic_type", true);
  s.augmented_assignment = require_symbol(l, "python", "augmented_assignment", true);
  s.named_expression = require_symbol(l, "python", "named_expression", true);
  s.for_in_clause = require_symbol(l, "python", "for_in_clause", true);
  s.as_pattern = require_symbol(l, "python", "as_pattern", true);
  s.global_statement = require_symbol(l, "python", "global_statement", true);
  s.nonlocal_statement = require_symbol(l, "python", "nonlocal_statement", true);
  s.pattern_list = require_symbol(l, "python", "pattern_list", true);
  s.tuple_pattern = require_symbol(l, "python", "tuple_pattern", true);
  s.list_pattern = require_symbol(l, "python", "list_pattern", true);
  s.relative_import = require_symbol(l, "python", "relative_import", true);
  s.import_prefix = require_symbol(l, "python", "import_prefix", true);
  s.dotted_name = require_symbol(l, "python", "dotted_name", true);
  s.wildcard_import = require_symbol(l, "python", "wildcard_import", true);
  s.lambda_parameters = require_symbol(l, "python", "lambda_parameters", true);
  s.with_statement = require_symbol(l, "python", "with_statement", true);
  s.integer = require_symbol(l, "python", "integer", true);
  s.dictionary = require_symbol(l, "python", "dictionary", true);
  s.set = require_symbol(l, "python", "set", true);
  s.tuple = require_symbol(l, "python", "tuple", true);
  s.concatenated_string = require_symbol(l, "python", "concatenated_string", true);
  s.parenthesized_expression = require_symbol(l, "python", "parenthesized_expression", true);
  s.list_splat = require_symbol(l, "python", "list_splat", true);
  s.future_import_statement = require_symbol(l, "python", "future_import_statement", true);
  s.float_literal = require_symbol(l, "python", "float", true);
  s.equals = require_symbol(l, "python", "=", false);
  s.arrow = require_symbol(l, "python", "->", false);
  s.colon = require_symbol(l, "python", ":", false);
  s.async_keyword = require_symbol(l, "python", "async", false);
  s.def_keyword = require_symbol(l, "python", "def", false);
  s.field_name = require_field(l, "python", "name");
  s.field_module_name = require_field(l, "python", "module_name");
  s.field_arguments = require_field(l, "python", "arguments");
  s.field_value = require_field(l, "python", "value");
  s.field_left = require_field(l, "python", "left");
  s.field_right = require_field(l, "python", "right");
  s.field_alias = require_field(l, "python", "alias");
  s.field_function = require_field(l, "python", "function");
  s.field_object = require_field(l, "python", "object");
  s.field_attribute = require_field(l, "python", "attribute");
  s.field_type = require_field(l, "python", "type");
  s.field_parameters = require_field(l, "python", "parameters");
  s.field_body = require_field(l, "python", "body");
  return s;
}

}  // namespace

const PythonSymbols& PythonSymbols::get() {
  static const PythonSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::python
