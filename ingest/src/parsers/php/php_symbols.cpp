/*
 * Resolves the node kinds and fields of the PHP grammar to numeric ids through a GrammarReader,
 * and hands the filled table out through PhpSymbols::get.
 */
#include "parsers/php/php_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::php {
namespace {

PhpSymbols read(const GrammarReader& r) {
  PhpSymbols s{};
  VANTREL_PHP_KINDS(VANTREL_READ_KIND)
  s.field_alias = r.field("alias");
  // Unlike the kinds, the fields have no list macro: one added to PhpSymbols stays 0 until this
  // function gets a line for it.
  s.field_attributes = r.field("attributes");
  s.field_body = r.field("body");
  s.field_function = r.field("function");
  s.field_name = r.field("name");
  s.field_parameters = r.field("parameters");
  s.field_return_type = r.field("return_type");
  s.field_type = r.field("type");
  s.field_object = r.field("object");
  s.field_left = r.field("left");
  s.field_scope = r.field("scope");
  s.field_reference_modifier = r.field("reference_modifier");
  s.field_right = r.field("right");
  s.field_arguments = r.field("arguments");
  return s;
}

}  // namespace

const PhpSymbols& PhpSymbols::get() { return grammar_symbols<read, Grammar::Php>(); }

}  // namespace vantrel::ingest::php
