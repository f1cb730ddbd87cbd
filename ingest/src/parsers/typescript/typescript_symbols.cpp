/*
 * Builds the tables of numeric ids that the TypeScript walks compare nodes against.
 * `TsSymbols::get` picks the instantiation for a grammar, which uses `read` to fill one table, and
 * `read` asks a `Resolver` for each name. The resolver checks with `defines` whether the grammar
 * is meant to have the kind before it asks the reader, and stores kAbsentKind when it is not.
 * Walks can therefore test any kind against any of the three grammars without first asking which
 * one they are in.
 */
#include "parsers/typescript/typescript_symbols.hpp"

#include <cstdint>
#include <string_view>

#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The grammars a kind belongs to. The TypeScript and TSX grammars extend the JavaScript one with type syntax,
// TSX and JavaScript read JSX, and JavaScript alone calls a class field `field_definition` (TypeScript's is
// `public_field_definition`). A kind outside its grammars holds kAbsentKind; any other kind the grammar lacks
// is a fault of the build, refused by require_symbol.
enum class Grammars : std::uint8_t { all, typed, jsx, untyped };

// TSX belongs to both the typed and the jsx group, so each of those is tested by ruling out the
// one grammar that lacks it. With JavaScript, `typed` gives false while `jsx` and `untyped` give
// true.
bool defines(Grammar grammar, Grammars grammars) {
  switch (grammars) {
    case Grammars::typed:
      return grammar != Grammar::JavaScript;
    case Grammars::jsx:
      return grammar != Grammar::TypeScript;
    case Grammars::untyped:
      return grammar == Grammar::JavaScript;
    // Reached for `Grammars::all`, and so also for a group added to the enum without a case of its
    // own.
    default:
      return true;
  }
}

// Reads the kinds and fields of one grammar, a kind outside its grammars as kAbsentKind.
class Resolver {
 public:
  explicit Resolver(const GrammarReader& reader) : reader_(reader) {}

  TSSymbol kind(const char* name, Grammars grammars = Grammars::all) const {
    // The group is tested before the reader is asked. For `enum_body` in JavaScript the lookup is
    // skipped and kAbsentKind returned; asking the reader would treat the expected gap as a
    // missing kind.
    return defines(reader_.grammar(), grammars) ? reader_.kind(name) : kAbsentKind;
  }
  // Tokens and fields take no group, so the names passed to these two lookups are asked of
  // whichever grammar is being read. One that some grammar lacks by design would need a group test
  // like the one for kinds.
  TSSymbol token(const char* name) const { return reader_.token(name); }
  TSFieldId field(const char* name) const { return reader_.field(name); }

 private:
  // Held by reference, so the reader must outlive the resolver. That holds in `read`, where the
  // resolver is a local and the reader comes from the caller.
  const GrammarReader& reader_;
};

// Passed as a template argument to `grammar_symbols`, which ties its signature to what that
// template expects. It runs with one grammar's reader and keeps nothing between runs.
TsSymbols read(const GrammarReader& reader) {
  const Resolver r(reader);
  // Zeroes the table first. A member added to the struct but not assigned below would stay 0,
  // which differs from kAbsentKind, so a new member needs its line here as well.
  TsSymbols s{};
  s.abstract_class_declaration = r.kind("abstract_class_declaration", Grammars::typed);
  s.accessibility_modifier = r.kind("accessibility_modifier", Grammars::typed);
  s.arguments = r.kind("arguments");
  s.arrow_function = r.kind("arrow_function");
  s.as_expression = r.kind("as_expression", Grammars::typed);
  s.call_expression = r.kind("call_expression");
  // `class`, `super` and `this` are C++ keywords, hence the trailing underscore on these members;
  // the grammar's own name stays in the string.
  s.class_ = r.kind("class");
  s.class_body = r.kind("class_body");
  s.class_declaration = r.kind("class_declaration");
  s.class_heritage = r.kind("class_heritage");
  s.comment = r.kind("comment");
  s.decorator = r.kind("decorator");
  s.enum_assignment = r.kind("enum_assignment", Grammars::typed);
  s.enum_body = r.kind("enum_body", Grammars::typed);
  s.enum_declaration = r.kind("enum_declaration", Grammars::typed);
  s.export_clause = r.kind("export_clause");
  s.export_specifier = r.kind("export_specifier");
  s.export_statement = r.kind("export_statement");
  // Two kinds for one keyword: a class has an `extends_clause`, an interface an
  // `extends_type_clause`. Readers of inherited names test for both.
  s.extends_clause = r.kind("extends_clause", Grammars::typed);
  s.extends_type_clause = r.kind("extends_type_clause", Grammars::typed);
  // Exactly one of `field_definition` and `public_field_definition` is present in each table, so
  // code that handles class fields in all three grammars has to test both.
  s.field_definition = r.kind("field_definition", Grammars::untyped);
  s.formal_parameters = r.kind("formal_parameters");
  s.function_declaration = r.kind("function_declaration");
  s.function_expression = r.kind("function_expression");
  s.generator_function = r.kind("generator_function");
  s.generator_function_declaration = r.kind("generator_function_declaration");
  s.generic_type = r.kind("generic_type", Grammars::typed);
  s.identifier = r.kind("identifier");
  s.implements_clause = r.kind("implements_clause", Grammars::typed);
  s.import_statement = r.kind("import_statement");
  s.interface_body = r.kind("interface_body", Grammars::typed);
  s.interface_declaration = r.kind("interface_declaration", Grammars::typed);
  // `internal_module` is the `namespace X {}` form and `module` the `module X {}` form, and the
  // walk treats them alike.
  s.internal_module = r.kind("internal_module", Grammars::typed);
  // The one kind read here that plain TypeScript lacks while TSX and JavaScript have it.
  s.jsx_expression = r.kind("jsx_expression", Grammars::jsx);
  s.lexical_declaration = r.kind("lexical_declaration");
  s.member_expression = r.kind("member_expression");
  s.method_definition = r.kind("method_definition");
  s.method_signature = r.kind("method_signature", Grammars::typed);
  s.module = r.kind("module", Grammars::typed);
  s.new_expression = r.kind("new_expression");
  s.non_null_expression = r.kind("non_null_expression", Grammars::typed);
  s.object_type = r.kind("object_type", Grammars::typed);
  s.optional_parameter = r.kind("optional_parameter", Grammars::typed);
  s.parenthesized_expression = r.kind("parenthesized_expression");
  s.property_identifier = r.kind("property_identifier");
  s.public_field_definition = r.kind("public_field_definition", Grammars::typed);
  s.required_parameter = r.kind("required_parameter", Grammars::typed);
  s.rest_pattern = r.kind("rest_pattern");
  s.satisfies_expression = r.kind("satisfies_expression", Grammars::typed);
  s.statement_block = r.kind("statement_block");
  s.string = r.kind("string");
  s.type_alias_declaration = r.kind("type_alias_declaration", Grammars::typed);
  s.type_annotation = r.kind("type_annotation", Grammars::typed);
  s.type_identifier = r.kind("type_identifier", Grammars::typed);
  s.type_parameters = r.kind("type_parameters", Grammars::typed);
  s.variable_declaration = r.kind("variable_declaration");
  s.variable_declarator = r.kind("variable_declarator");
  s.array = r.kind("array");
  s.array_pattern = r.kind("array_pattern");
  s.assignment_pattern = r.kind("assignment_pattern");
  s.catch_clause = r.kind("catch_clause");
  s.for_in_statement = r.kind("for_in_statement");
  s.import_clause = r.kind("import_clause");
  s.import_specifier = r.kind("import_specifier");
  s.named_imports = r.kind("named_imports");
  s.namespace_export = r.kind("namespace_export");
  s.namespace_import = r.kind("namespace_import");
  s.number = r.kind("number");
  s.object = r.kind("object");
  s.object_assignment_pattern = r.kind("object_assignment_pattern");
  s.object_pattern = r.kind("object_pattern");
  s.pair = r.kind("pair");
  s.return_statement = r.kind("return_statement");
  s.pair_pattern = r.kind("pair_pattern");
  s.regex = r.kind("regex");
  s.shorthand_property_identifier_pattern = r.kind("shorthand_property_identifier_pattern");
  s.shorthand_property_identifier = r.kind("shorthand_property_identifier");
  s.template_string = r.kind("template_string");
  s.array_type = r.kind("array_type", Grammars::typed);
  s.nested_type_identifier = r.kind("nested_type_identifier", Grammars::typed);
  s.parenthesized_type = r.kind("parenthesized_type", Grammars::typed);
  s.predefined_type = r.kind("predefined_type", Grammars::typed);
  s.readonly_type = r.kind("readonly_type", Grammars::typed);
  s.tuple_type = r.kind("tuple_type", Grammars::typed);
  s.type_parameter = r.kind("type_parameter", Grammars::typed);
  s.union_type = r.kind("union_type", Grammars::typed);
  s.super_ = r.kind("super");
  s.this_ = r.kind("this");
  s.assignment_expression = r.kind("assignment_expression");
  s.expression_statement = r.kind("expression_statement");
  s.binary_expression = r.kind("binary_expression");
  s.computed_property_name = r.kind("computed_property_name");
  s.subscript_expression = r.kind("subscript_expression");
  // From here the names are anonymous tokens, looked up separately from named kinds: the keyword
  // `function` is a different symbol from the `function_expression` node that contains it.
  s.equals = r.token("=");
  s.async_keyword = r.token("async");
  s.function_keyword = r.token("function");
  s.open_paren = r.token("(");
  s.static_keyword = r.token("static");
  // Field ids are a numbering of their own. They go to `ts_node_child_by_field_id` and must not be
  // compared with a node's symbol.
  s.field_name = r.field("name");
  s.field_value = r.field("value");
  s.field_body = r.field("body");
  s.field_source = r.field("source");
  s.field_property = r.field("property");
  s.field_object = r.field("object");
  s.field_function = r.field("function");
  s.field_arguments = r.field("arguments");
  s.field_alias = r.field("alias");
  s.field_key = r.field("key");
  s.field_left = r.field("left");
  s.field_right = r.field("right");
  s.field_index = r.field("index");
  s.field_pattern = r.field("pattern");
  s.field_parameter = r.field("parameter");
  s.field_constructor = r.field("constructor");
  s.field_declaration = r.field("declaration");
  return s;
}

}  // namespace

const TsSymbols& TsSymbols::get(Grammar grammar) {
  // The grammar is a template argument and has to be known at compile time, so the switch maps the
  // runtime value to one of three instantiations, each with its own table.
  switch (grammar) {
    case Grammar::Tsx:
      return grammar_symbols<read, Grammar::Tsx>();
    case Grammar::JavaScript:
      return grammar_symbols<read, Grammar::JavaScript>();
    // TypeScript arrives here, and so would any other grammar value, which would then be read with
    // the TypeScript table.
    default:
      return grammar_symbols<read, Grammar::TypeScript>();
  }
}

}  // namespace vantrel::ingest::typescript
