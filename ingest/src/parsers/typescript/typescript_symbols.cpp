#include "parsers/typescript/typescript_symbols.hpp"

#include <cstdint>
#include <cstring>

#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::typescript {
namespace {

// One resolver serves three grammars, so a kind or field one of them lacks resolves to 0 and never matches
// (interfaces in JavaScript); only the ABI check is a build fault here.
TSSymbol symbol(const TSLanguage* language, const char* name, bool named) {
  return ts_language_symbol_for_name(language, name, static_cast<std::uint32_t>(std::strlen(name)), named);
}

TSFieldId field(const TSLanguage* language, const char* name) {
  return ts_language_field_id_for_name(language, name, static_cast<std::uint32_t>(std::strlen(name)));
}

TsSymbols resolve(Grammar grammar) {
  const TSLanguage* l = grammar_language(grammar);
  require_readable_grammar(l, grammar_name(grammar));
  TsSymbols s{};
  s.abstract_class_declaration = symbol(l, "abstract_class_declaration", true);
  s.accessibility_modifier = symbol(l, "accessibility_modifier", true);
  s.arguments = symbol(l, "arguments", true);
  s.arrow_function = symbol(l, "arrow_function", true);
  s.as_expression = symbol(l, "as_expression", true);
  s.call_expression = symbol(l, "call_expression", true);
  s.class_ = symbol(l, "class", true);
  s.class_body = symbol(l, "class_body", true);
  s.class_declaration = symbol(l, "class_declaration", true);
  s.class_heritage = symbol(l, "class_heritage", true);
  s.comment = symbol(l, "comment", true);
  s.decorator = symbol(l, "decorator", true);
  s.enum_assignment = symbol(l, "enum_assignment", true);
  s.enum_body = symbol(l, "enum_body", true);
  s.enum_declaration = symbol(l, "enum_declaration", true);
  s.export_clause = symbol(l, "export_clause", true);
  s.export_specifier = symbol(l, "export_specifier", true);
  s.export_statement = symbol(l, "export_statement", true);
  s.extends_clause = symbol(l, "extends_clause", true);
  s.extends_type_clause = symbol(l, "extends_type_clause", true);
  s.field_definition = symbol(l, "field_definition", true);
  s.formal_parameters = symbol(l, "formal_parameters", true);
  s.function_declaration = symbol(l, "function_declaration", true);
  s.function_expression = symbol(l, "function_expression", true);
  s.generator_function = symbol(l, "generator_function", true);
  s.generator_function_declaration = symbol(l, "generator_function_declaration", true);
  s.generic_type = symbol(l, "generic_type", true);
  s.identifier = symbol(l, "identifier", true);
  s.implements_clause = symbol(l, "implements_clause", true);
  s.import_statement = symbol(l, "import_statement", true);
  s.interface_body = symbol(l, "interface_body", true);
  s.interface_declaration = symbol(l, "interface_declaration", true);
  s.internal_module = symbol(l, "internal_module", true);
  s.jsx_expression = symbol(l, "jsx_expression", true);
  s.lexical_declaration = symbol(l, "lexical_declaration", true);
  s.member_expression = symbol(l, "member_expression", true);
  s.method_definition = symbol(l, "method_definition", true);
  s.method_signature = symbol(l, "method_signature", true);
  s.module = symbol(l, "module", true);
  s.new_expression = symbol(l, "new_expression", true);
  s.non_null_expression = symbol(l, "non_null_expression", true);
  s.object_type = symbol(l, "object_type", true);
  s.optional_parameter = symbol(l, "optional_parameter", true);
  s.parenthesized_expression = symbol(l, "parenthesized_expression", true);
  s.property_identifier = symbol(l, "property_identifier", true);
  s.public_field_definition = symbol(l, "public_field_definition", true);
  s.required_parameter = symbol(l, "required_parameter", true);
  s.rest_pattern = symbol(l, "rest_pattern", true);
  s.satisfies_expression = symbol(l, "satisfies_expression", true);
  s.statement_block = symbol(l, "statement_block", true);
  s.string = symbol(l, "string", true);
  s.type_alias_declaration = symbol(l, "type_alias_declaration", true);
  s.type_annotation = symbol(l, "type_annotation", true);
  s.type_identifier = symbol(l, "type_identifier", true);
  s.type_parameters = symbol(l, "type_parameters", true);
  s.variable_declaration = symbol(l, "variable_declaration", true);
  s.variable_declarator = symbol(l, "variable_declarator", true);
  s.equals = symbol(l, "=", false);
  s.async_keyword = symbol(l, "async", false);
  s.function_keyword = symbol(l, "function", false);
  s.open_paren = symbol(l, "(", false);
  s.static_keyword = symbol(l, "static", false);
  s.field_name = field(l, "name");
  s.field_value = field(l, "value");
  s.field_body = field(l, "body");
  s.field_source = field(l, "source");
  s.field_property = field(l, "property");
  s.field_object = field(l, "object");
  s.field_function = field(l, "function");
  s.field_arguments = field(l, "arguments");
  return s;
}

}  // namespace

const TsSymbols& TsSymbols::get(Grammar grammar) {
  static const TsSymbols typescript = resolve(Grammar::TypeScript);
  static const TsSymbols tsx = resolve(Grammar::Tsx);
  static const TsSymbols javascript = resolve(Grammar::JavaScript);
  switch (grammar) {
    case Grammar::Tsx:
      return tsx;
    case Grammar::JavaScript:
      return javascript;
    default:
      return typescript;
  }
}

}  // namespace vantrel::ingest::typescript
