#include "parsers/julia/julia_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::julia {
namespace {

JuliaSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Julia);
  require_readable_grammar(l, "julia");
  JuliaSymbols s{};
#define VANTREL_JULIA_KIND_RESOLVE(kind) s.kind = require_symbol(l, "julia", #kind, true);
  VANTREL_JULIA_KINDS(VANTREL_JULIA_KIND_RESOLVE)
#undef VANTREL_JULIA_KIND_RESOLVE
  s.mutable_keyword = require_symbol(l, "julia", "mutable", false);
  s.operator_ = require_symbol(l, "julia", "operator", true);
  s.field_condition = require_field(l, "julia", "condition");
  return s;
}

}  // namespace

const JuliaSymbols& JuliaSymbols::get() {
  static const JuliaSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::julia
