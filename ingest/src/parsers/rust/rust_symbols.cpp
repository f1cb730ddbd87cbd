/*
 * Translates the Rust grammar's names for node kinds, tokens and fields into the numeric ids that
 * the tree readers compare nodes against. `read` fills one RustSymbols through a GrammarReader,
 * and RustSymbols::get passes that function to grammar_symbols as a template argument and returns
 * a reference to the outcome.
 */
#include "parsers/rust/rust_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::rust {
namespace {

RustSymbols read(const GrammarReader& r) {
  // The braces zero every member, so one added to the struct without a line here stays 0, which
  // tree-sitter uses for the end symbol and for "no field"; comparisons with it would fail
  // silently.
  RustSymbols s{};
  s.attribute_item = r.kind("attribute_item");
  s.block = r.kind("block");
  s.block_comment = r.kind("block_comment");
  s.call_expression = r.kind("call_expression");
  s.const_item = r.kind("const_item");
  s.crate = r.kind("crate");
  s.declaration_list = r.kind("declaration_list");
  s.enum_item = r.kind("enum_item");
  s.enum_variant = r.kind("enum_variant");
  s.enum_variant_list = r.kind("enum_variant_list");
  s.field_declaration = r.kind("field_declaration");
  s.field_declaration_list = r.kind("field_declaration_list");
  s.field_expression = r.kind("field_expression");
  s.field_identifier = r.kind("field_identifier");
  s.function_item = r.kind("function_item");
  s.function_modifiers = r.kind("function_modifiers");
  // A signature without a body, as a trait declares it. It is a kind apart from function_item, so
  // a test for one does not catch the other.
  s.function_signature_item = r.kind("function_signature_item");
  s.generic_function = r.kind("generic_function");
  s.generic_type = r.kind("generic_type");
  s.identifier = r.kind("identifier");
  s.impl_item = r.kind("impl_item");
  s.line_comment = r.kind("line_comment");
  s.macro_definition = r.kind("macro_definition");
  s.macro_invocation = r.kind("macro_invocation");
  s.macro_rule = r.kind("macro_rule");
  s.mod_item = r.kind("mod_item");
  // The unnamed fields of a tuple struct, as in `struct Meters(f64)`; named fields sit in a
  // field_declaration_list.
  s.ordered_field_declaration_list = r.kind("ordered_field_declaration_list");
  s.parameter = r.kind("parameter");
  s.parameters = r.kind("parameters");
  s.scoped_identifier = r.kind("scoped_identifier");
  s.scoped_type_identifier = r.kind("scoped_type_identifier");
  s.scoped_use_list = r.kind("scoped_use_list");
  // `self`, like `crate` and `super`, is a named node in this grammar and is therefore read as a
  // kind, not as a token.
  s.self = r.kind("self");
  s.self_parameter = r.kind("self_parameter");
  s.static_item = r.kind("static_item");
  s.struct_item = r.kind("struct_item");
  s.super = r.kind("super");
  // The grammar leaves macro arguments as raw tokens inside such a tree, delimiters included.
  s.token_tree = r.kind("token_tree");
  s.trait_item = r.kind("trait_item");
  s.type_item = r.kind("type_item");
  s.type_identifier = r.kind("type_identifier");
  s.type_parameters = r.kind("type_parameters");
  s.use_as_clause = r.kind("use_as_clause");
  s.use_declaration = r.kind("use_declaration");
  s.use_list = r.kind("use_list");
  s.use_wildcard = r.kind("use_wildcard");
  s.variadic_parameter = r.kind("variadic_parameter");
  s.visibility_modifier = r.kind("visibility_modifier");
  s.closure_parameters = r.kind("closure_parameters");
  s.for_expression = r.kind("for_expression");
  // The `let` of an `if` or `while` condition; the statement form is let_declaration. Both keep
  // their pattern in the `pattern` field.
  s.let_condition = r.kind("let_condition");
  s.let_declaration = r.kind("let_declaration");
  s.match_pattern = r.kind("match_pattern");
  s.primitive_type = r.kind("primitive_type");
  s.raw_string_literal = r.kind("raw_string_literal");
  s.reference_type = r.kind("reference_type");
  // The `x` in `Point { x, .. }`, which names the field and binds a local at once.
  s.shorthand_field_identifier = r.kind("shorthand_field_identifier");
  s.string_literal = r.kind("string_literal");
  s.struct_expression = r.kind("struct_expression");
  s.struct_pattern = r.kind("struct_pattern");
  s.tuple_struct_pattern = r.kind("tuple_struct_pattern");
  s.type_parameter = r.kind("type_parameter");
  // Keywords and punctuation are anonymous nodes, looked up by their literal text.
  s.arrow = r.token("->");
  s.async_keyword = r.token("async");
  s.colon = r.token(":");
  s.equals = r.token("=");
  s.fn_keyword = r.token("fn");
  s.for_keyword = r.token("for");
  // Field ids are numbered apart from node kinds: they belong in ts_node_child_by_field_id and
  // mean nothing when compared with ts_node_symbol.
  s.field_arguments = r.field("arguments");
  s.field_alias = r.field("alias");
  s.field_macro = r.field("macro");
  s.field_name = r.field("name");
  s.field_pattern = r.field("pattern");
  s.field_right = r.field("right");
  s.field_type = r.field("type");
  s.field_field = r.field("field");
  s.field_function = r.field("function");
  s.field_path = r.field("path");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const RustSymbols& RustSymbols::get() { return grammar_symbols<read, Grammar::Rust>(); }

}  // namespace vantrel::ingest::rust
