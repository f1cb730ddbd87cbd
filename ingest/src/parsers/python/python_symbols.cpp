#include "parsers/python/python_symbols.hpp"

#include <cstdint>
#include <stdexcept>

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::python {
namespace {

TSSymbol symbol(const TSLanguage* language, const char* name, bool named) {
  return required_symbol(language, "python", name, named);
}

TSFieldId field(const TSLanguage* language, const char* name) { return required_field(language, "python", name); }

PythonSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Python);
  // The runtime reads grammars of ABI 13 to 15; any other grammar build cannot be used at all.
  const std::uint32_t abi = ts_language_abi_version(l);
  if (abi < 13 || abi > 15) throw std::logic_error("internal error: loading tree-sitter-python grammar");
  PythonSymbols s{};
  s.aliased_import = symbol(l, "aliased_import", true);
  s.argument_list = symbol(l, "argument_list", true);
  s.assignment = symbol(l, "assignment", true);
  s.attribute = symbol(l, "attribute", true);
  s.block = symbol(l, "block", true);
  s.boolean_operator = symbol(l, "boolean_operator", true);
  s.call = symbol(l, "call", true);
  s.case_clause = symbol(l, "case_clause", true);
  s.class_definition = symbol(l, "class_definition", true);
  s.comment = symbol(l, "comment", true);
  s.conditional_expression = symbol(l, "conditional_expression", true);
  s.decorated_definition = symbol(l, "decorated_definition", true);
  s.decorator = symbol(l, "decorator", true);
  s.default_parameter = symbol(l, "default_parameter", true);
  s.dictionary_comprehension = symbol(l, "dictionary_comprehension", true);
  s.dictionary_splat_pattern = symbol(l, "dictionary_splat_pattern", true);
  s.elif_clause = symbol(l, "elif_clause", true);
  s.except_clause = symbol(l, "except_clause", true);
  s.expression_statement = symbol(l, "expression_statement", true);
  s.for_statement = symbol(l, "for_statement", true);
  s.function_definition = symbol(l, "function_definition", true);
  s.generator_expression = symbol(l, "generator_expression", true);
  s.identifier = symbol(l, "identifier", true);
  s.if_statement = symbol(l, "if_statement", true);
  s.import_from_statement = symbol(l, "import_from_statement", true);
  s.import_statement = symbol(l, "import_statement", true);
  s.keyword_argument = symbol(l, "keyword_argument", true);
  s.lambda = symbol(l, "lambda", true);
  s.list = symbol(l, "list", true);
  s.list_comprehension = symbol(l, "list_comprehension", true);
  s.list_splat_pattern = symbol(l, "list_splat_pattern", true);
  s.parameters = symbol(l, "parameters", true);
  s.set_comprehension = symbol(l, "set_comprehension", true);
  s.string = symbol(l, "string", true);
  s.subscript = symbol(l, "subscript", true);
  s.type = symbol(l, "type", true);
  s.type_alias_statement = symbol(l, "type_alias_statement", true);
  s.type_parameter = symbol(l, "type_parameter", true);
  s.typed_default_parameter = symbol(l, "typed_default_parameter", true);
  s.typed_parameter = symbol(l, "typed_parameter", true);
  s.while_statement = symbol(l, "while_statement", true);
  s.generic_type = symbol(l, "generic_type", true);
  s.equals = symbol(l, "=", false);
  s.arrow = symbol(l, "->", false);
  s.colon = symbol(l, ":", false);
  s.async_keyword = symbol(l, "async", false);
  s.def_keyword = symbol(l, "def", false);
  s.field_name = field(l, "name");
  s.field_module_name = field(l, "module_name");
  s.field_arguments = field(l, "arguments");
  s.field_value = field(l, "value");
  s.field_left = field(l, "left");
  return s;
}

}  // namespace

const PythonSymbols& PythonSymbols::get() {
  static const PythonSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::python
