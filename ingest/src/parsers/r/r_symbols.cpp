#include "parsers/r/r_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::r {
namespace {

RSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::R);
  require_readable_grammar(l, "r");
  RSymbols s{};
#define VANTREL_R_KIND_RESOLVE(kind) s.kind = require_symbol(l, "r", #kind, true);
  VANTREL_R_KINDS(VANTREL_R_KIND_RESOLVE)
#undef VANTREL_R_KIND_RESOLVE
  s.field_arguments = require_field(l, "r", "arguments");
  s.field_body = require_field(l, "r", "body");
  s.field_default = require_field(l, "r", "default");
  s.field_function = require_field(l, "r", "function");
  s.field_lhs = require_field(l, "r", "lhs");
  s.field_name = require_field(l, "r", "name");
  s.field_operator = require_field(l, "r", "operator");
  s.field_parameters = require_field(l, "r", "parameters");
  s.field_rhs = require_field(l, "r", "rhs");
  s.field_value = require_field(l, "r", "value");
  return s;
}

}  // namespace

const RSymbols& RSymbols::get() {
  static const RSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::r
