/*
 * Fills the table of numeric grammar ids that the Java walks compare nodes against. `read`
 * resolves kinds, punctuation tokens and fields by name, then classifies some kinds by the tokens
 * at their ends; `get` hands out the resulting table by reference.
 */
#include "parsers/java/java_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::java {
namespace {

JavaSymbols read(const GrammarReader& r) {
  JavaSymbols s{};
  VANTREL_JAVA_KINDS(VANTREL_READ_KIND)
  s.open_parenthesis = r.token("(");
  s.comma = r.token(",");
  s.close_parenthesis = r.token(")");
  s.field_arguments = r.field("arguments");
  s.field_constructor = r.field("constructor");
  s.field_field = r.field("field");
  s.field_name = r.field("name");
  s.field_object = r.field("object");
  s.field_parameters = r.field("parameters");
  s.field_type = r.field("type");
  s.field_value = r.field("value");
  // Sized to the grammar's full symbol count first, because the loops below index it directly by
  // kind id. Kinds they do not list stay `unknown`.
  s.token_ends_by_kind.assign(ts_language_symbol_count(r.language()), TokenEnds::unknown);
  for (const char* kind : {"argument_list", "block", "class_body", "constructor_body", "switch_block",
                           "parenthesized_expression", "formal_parameters", "inferred_parameters", "array_initializer",
                           "annotation_argument_list", "element_value_array_initializer", "enum_body",
                           "interface_body", "resource_specification"}) {
    s.token_ends_by_kind[r.kind(kind)] = TokenEnds::bracketed;
  }
  // These end in their own `;`, as `return x;` does. An `if` or `while` statement is not listed,
  // since it ends with a nested statement instead.
  for (const char* kind : {"expression_statement", "local_variable_declaration", "field_declaration",
                           "return_statement", "throw_statement", "break_statement", "continue_statement",
                           "yield_statement", "assert_statement", "do_statement", "explicit_constructor_invocation"}) {
    s.token_ends_by_kind[r.kind(kind)] = TokenEnds::closed;
  }
  return s;
}

}  // namespace

const JavaSymbols& JavaSymbols::get() { return grammar_symbols<read, Grammar::Java>(); }

}  // namespace vantrel::ingest::java
