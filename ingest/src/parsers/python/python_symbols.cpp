/*
 * Looks up each Python node kind, token and field by its grammar spelling and stores the numeric
 * ids in one table. The reading function goes to grammar_symbols as a template argument together
 * with the grammar, so the pair is fixed at compile time. Callers reach the table through get()
 * and compare its ids with those of the nodes they visit.
 */
#include "parsers/python/python_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::python {
namespace {

// The braces zero the whole table, so a member added to the struct without a line here stays 0 and
// still compiles. In tree-sitter 0 is the end-of-input symbol and, among fields, stands for no
// field, so tests against such a member would quietly fail to match.
PythonSymbols read(const GrammarReader& r) {
  PythonSymbols s{};
  s.aliased_import = r.kind("aliased_import");
  s.argument_list = r.kind("argument_list");
  s.assignment = r.kind("assignment");
  s.attribute = r.kind("attribute");
  s.block = r.kind("block");
  s.boolean_operator = r.kind("boolean_operator");
  s.call = r.kind("call");
  s.case_clause = r.kind("case_clause");
  s.class_definition = r.kind("class_definition");
  s.comment = r.kind("comment");
  s.conditional_expression = r.kind("conditional_expression");
  s.decorated_definition = r.kind("decorated_definition");
  s.decorator = r.kind("decorator");
  s.default_parameter = r.kind("default_parameter");
  s.dictionary_comprehension = r.kind("dictionary_comprehension");
  s.dictionary_splat_pattern = r.kind("dictionary_splat_pattern");
  s.elif_clause = r.kind("elif_clause");
  s.except_clause = r.kind("except_clause");
  s.expression_statement = r.kind("expression_statement");
  s.for_statement = r.kind("for_statement");
  s.function_definition = r.kind("function_definition");
  s.generator_expression = r.kind("generator_expression");
  s.identifier = r.kind("identifier");
  s.if_statement = r.kind("if_statement");
  s.import_from_statement = r.kind("import_from_statement");
  s.import_statement = r.kind("import_statement");
  s.keyword_argument = r.kind("keyword_argument");
  s.lambda = r.kind("lambda");
  s.list = r.kind("list");
  s.list_comprehension = r.kind("list_comprehension");
  s.list_splat_pattern = r.kind("list_splat_pattern");
  s.parameters = r.kind("parameters");
  s.set_comprehension = r.kind("set_comprehension");
  s.string = r.kind("string");
  s.subscript = r.kind("subscript");
  s.type = r.kind("type");
  s.type_alias_statement = r.kind("type_alias_statement");
  s.type_parameter = r.kind("type_parameter");
  s.typed_default_parameter = r.kind("typed_default_parameter");
  s.typed_parameter = r.kind("typed_parameter");
  s.while_statement = r.kind("while_statement");
  s.generic_type = r.kind("generic_type");
  s.augmented_assignment = r.kind("augmented_assignment");
  s.named_expression = r.kind("named_expression");
  s.for_in_clause = r.kind("for_in_clause");
  s.as_pattern = r.kind("as_pattern");
  s.global_statement = r.kind("global_statement");
  s.nonlocal_statement = r.kind("nonlocal_statement");
  s.pattern_list = r.kind("pattern_list");
  s.tuple_pattern = r.kind("tuple_pattern");
  s.list_pattern = r.kind("list_pattern");
  s.relative_import = r.kind("relative_import");
  s.import_prefix = r.kind("import_prefix");
  s.dotted_name = r.kind("dotted_name");
  s.wildcard_import = r.kind("wildcard_import");
  s.lambda_parameters = r.kind("lambda_parameters");
  s.with_statement = r.kind("with_statement");
  s.integer = r.kind("integer");
  s.dictionary = r.kind("dictionary");
  s.set = r.kind("set");
  s.tuple = r.kind("tuple");
  s.concatenated_string = r.kind("concatenated_string");
  s.parenthesized_expression = r.kind("parenthesized_expression");
  s.list_splat = r.kind("list_splat");
  s.future_import_statement = r.kind("future_import_statement");
  // The one kind whose member is spelled differently: float is a C++ keyword and cannot name a
  // member.
  s.float_literal = r.kind("float");
  s.module = r.kind("module");
  s.else_clause = r.kind("else_clause");
  s.finally_clause = r.kind("finally_clause");
  s.try_statement = r.kind("try_statement");
  s.match_statement = r.kind("match_statement");
  // Anonymous tokens are looked up by their literal text, so "->" here is what the source itself
  // shows, not a rule name.
  s.equals = r.token("=");
  s.arrow = r.token("->");
  s.colon = r.token(":");
  s.async_keyword = r.token("async");
  s.def_keyword = r.token("def");
  // Fields are numbered apart from kinds: "type" is looked up both as a kind and as a field, and
  // the two ids are unrelated. TSSymbol and TSFieldId are both plain 16-bit integers, so the
  // compiler does not object when one is passed for the other.
  s.field_name = r.field("name");
  s.field_module_name = r.field("module_name");
  s.field_arguments = r.field("arguments");
  s.field_value = r.field("value");
  s.field_left = r.field("left");
  s.field_right = r.field("right");
  s.field_alias = r.field("alias");
  s.field_function = r.field("function");
  s.field_object = r.field("object");
  s.field_attribute = r.field("attribute");
  s.field_type = r.field("type");
  s.field_parameters = r.field("parameters");
  s.field_body = r.field("body");
  return s;
}

}  // namespace

// ScopeReader keeps the returned reference as a member and target_names asks for it again at each
// level of recursion, so the table must stay at one address and the call must stay cheap.
const PythonSymbols& PythonSymbols::get() { return grammar_symbols<read, Grammar::Python>(); }

}  // namespace vantrel::ingest::python
