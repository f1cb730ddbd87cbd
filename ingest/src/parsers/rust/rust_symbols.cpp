#include "parsers/rust/rust_symbols.hpp"

#include <cstdint>
#include <stdexcept>

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::rust {
namespace {

TSSymbol symbol(const TSLanguage* language, const char* name, bool named) {
  return require_symbol(language, "rust", name, named);
}

TSFieldId field(const TSLanguage* language, const char* name) { return require_field(language, "rust", name); }

RustSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Rust);
  // The runtime reads grammars of ABI 13 to 15; any other grammar build cannot be used at all.
  const std::uint32_t abi = ts_language_abi_version(l);
  if (abi < 13 || abi > 15) throw std::logic_error("internal error: loading tree-sitter-rust grammar");
  RustSymbols s{};
  s.attribute_item = symbol(l, "attribute_item", true);
  s.block = symbol(l, "block", true);
  s.block_comment = symbol(l, "block_comment", true);
  s.call_expression = symbol(l, "call_expression", true);
  s.const_item = symbol(l, "const_item", true);
  s.crate = symbol(l, "crate", true);
  s.declaration_list = symbol(l, "declaration_list", true);
  s.enum_item = symbol(l, "enum_item", true);
  s.enum_variant = symbol(l, "enum_variant", true);
  s.enum_variant_list = symbol(l, "enum_variant_list", true);
  s.field_declaration = symbol(l, "field_declaration", true);
  s.field_declaration_list = symbol(l, "field_declaration_list", true);
  s.field_expression = symbol(l, "field_expression", true);
  s.field_identifier = symbol(l, "field_identifier", true);
  s.function_item = symbol(l, "function_item", true);
  s.function_modifiers = symbol(l, "function_modifiers", true);
  s.function_signature_item = symbol(l, "function_signature_item", true);
  s.generic_function = symbol(l, "generic_function", true);
  s.generic_type = symbol(l, "generic_type", true);
  s.identifier = symbol(l, "identifier", true);
  s.impl_item = symbol(l, "impl_item", true);
  s.line_comment = symbol(l, "line_comment", true);
  s.macro_definition = symbol(l, "macro_definition", true);
  s.macro_invocation = symbol(l, "macro_invocation", true);
  s.macro_rule = symbol(l, "macro_rule", true);
  s.mod_item = symbol(l, "mod_item", true);
  s.ordered_field_declaration_list = symbol(l, "ordered_field_declaration_list", true);
  s.parameter = symbol(l, "parameter", true);
  s.parameters = symbol(l, "parameters", true);
  s.scoped_identifier = symbol(l, "scoped_identifier", true);
  s.scoped_type_identifier = symbol(l, "scoped_type_identifier", true);
  s.scoped_use_list = symbol(l, "scoped_use_list", true);
  s.self = symbol(l, "self", true);
  s.self_parameter = symbol(l, "self_parameter", true);
  s.static_item = symbol(l, "static_item", true);
  s.struct_item = symbol(l, "struct_item", true);
  s.super = symbol(l, "super", true);
  s.token_tree = symbol(l, "token_tree", true);
  s.trait_item = symbol(l, "trait_item", true);
  s.type_item = symbol(l, "type_item", true);
  s.type_identifier = symbol(l, "type_identifier", true);
  s.type_parameters = symbol(l, "type_parameters", true);
  s.use_as_clause = symbol(l, "use_as_clause", true);
  s.use_declaration = symbol(l, "use_declaration", true);
  s.use_list = symbol(l, "use_list", true);
  s.use_wildcard = symbol(l, "use_wildcard", true);
  s.variadic_parameter = symbol(l, "variadic_parameter", true);
  s.visibility_modifier = symbol(l, "visibility_modifier", true);
  s.closure_parameters = symbol(l, "closure_parameters", true);
  s.for_expression = symbol(l, "for_expression", true);
  s.let_condition = symbol(l, "let_condition", true);
  s.let_declaration = symbol(l, "let_declaration", true);
  s.match_pattern = symbol(l, "match_pattern", true);
  s.primitive_type = symbol(l, "primitive_type", true);
  s.raw_string_literal = symbol(l, "raw_string_literal", true);
  s.reference_type = symbol(l, "reference_type", true);
  s.shorthand_field_identifier = symbol(l, "shorthand_field_identifier", true);
  s.string_literal = symbol(l, "string_literal", true);
  s.struct_expression = symbol(l, "struct_expression", true);
  s.struct_pattern = symbol(l, "struct_pattern", true);
  s.tuple_struct_pattern = symbol(l, "tuple_struct_pattern", true);
  s.type_parameter = symbol(l, "type_parameter", true);
  s.arrow = symbol(l, "->", false);
  s.async_keyword = symbol(l, "async", false);
  s.colon = symbol(l, ":", false);
  s.equals = symbol(l, "=", false);
  s.fn_keyword = symbol(l, "fn", false);
  s.for_keyword = symbol(l, "for", false);
  s.field_arguments = field(l, "arguments");
  s.field_alias = field(l, "alias");
  s.field_macro = field(l, "macro");
  s.field_name = field(l, "name");
  s.field_pattern = field(l, "pattern");
  s.field_right = field(l, "right");
  s.field_type = field(l, "type");
  s.field_field = field(l, "field");
  s.field_function = field(l, "function");
  s.field_path = field(l, "path");
  s.field_value = field(l, "value");
  return s;
}

}  // namespace

const RustSymbols& RustSymbols::get() {
  static const RustSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::rust
