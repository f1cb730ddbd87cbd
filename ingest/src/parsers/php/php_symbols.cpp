#include "parsers/php/php_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::php {
namespace {

PhpSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Php);
  require_readable_grammar(l, "php");
  PhpSymbols s{};
#define VANTREL_PHP_KIND_RESOLVE(kind) s.kind = require_symbol(l, "php", #kind, true);
  VANTREL_PHP_KINDS(VANTREL_PHP_KIND_RESOLVE)
#undef VANTREL_PHP_KIND_RESOLVE
  s.field_alias = require_field(l, "php", "alias");
  s.field_attributes = require_field(l, "php", "attributes");
  s.field_body = require_field(l, "php", "body");
  s.field_function = require_field(l, "php", "function");
  s.field_name = require_field(l, "php", "name");
  s.field_parameters = require_field(l, "php", "parameters");
  s.field_return_type = require_field(l, "php", "return_type");
  s.field_type = require_field(l, "php", "type");
  s.field_object = require_field(l, "php", "object");
  s.field_left = require_field(l, "php", "left");
  s.field_scope = require_field(l, "php", "scope");
  s.field_reference_modifier = require_field(l, "php", "reference_modifier");
  return s;
}

}  // namespace

const PhpSymbols& PhpSymbols::get() {
  static const PhpSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::php
