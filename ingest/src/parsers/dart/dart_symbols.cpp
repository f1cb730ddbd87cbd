#include "parsers/dart/dart_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::dart {
namespace {

DartSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Dart);
  require_readable_grammar(l, "dart");
  DartSymbols s{};
#define VANTREL_DART_KIND_RESOLVE(kind) s.kind = require_symbol(l, "dart", #kind, true);
  VANTREL_DART_KINDS(VANTREL_DART_KIND_RESOLVE)
#undef VANTREL_DART_KIND_RESOLVE
  s.field_body = require_field(l, "dart", "body");
  s.field_class = require_field(l, "dart", "class");
  s.field_interfaces = require_field(l, "dart", "interfaces");
  s.field_name = require_field(l, "dart", "name");
  s.field_superclass = require_field(l, "dart", "superclass");
  s.field_value = require_field(l, "dart", "value");
  return s;
}

}  // namespace

const DartSymbols& DartSymbols::get() {
  static const DartSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::dart
