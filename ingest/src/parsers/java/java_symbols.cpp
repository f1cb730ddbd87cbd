#include "parsers/java/java_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::java {
namespace {

JavaSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Java);
  require_readable_grammar(l, "java");
  JavaSymbols s{};
#define VANTREL_JAVA_KIND_RESOLVE(kind) s.kind = require_symbol(l, "java", #kind, true);
  VANTREL_JAVA_KINDS(VANTREL_JAVA_KIND_RESOLVE)
#undef VANTREL_JAVA_KIND_RESOLVE
  s.field_arguments = require_field(l, "java", "arguments");
  s.field_constructor = require_field(l, "java", "constructor");
  s.field_field = require_field(l, "java", "field");
  s.field_name = require_field(l, "java", "name");
  s.field_object = require_field(l, "java", "object");
  s.field_parameters = require_field(l, "java", "parameters");
  s.field_type = require_field(l, "java", "type");
  s.field_value = require_field(l, "java", "value");
  return s;
}

}  // namespace

const JavaSymbols& JavaSymbols::get() {
  static const JavaSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::java
