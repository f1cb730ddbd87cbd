/*
 * Resolves the Julia node kinds, tokens and fields to ids by their grammar names; `get` passes
 * `read` to the shared `grammar_symbols` template, which supplies the table.
 */
#include "parsers/julia/julia_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::julia {
namespace {

JuliaSymbols read(const GrammarReader& r) {
  JuliaSymbols s{};
  VANTREL_JULIA_KINDS(VANTREL_READ_KIND)
  s.mutable_keyword = r.token("mutable");
  // `operator` is a C++ keyword and the kind list makes field names of its entries, so this kind
  // is read by hand.
  s.operator_ = r.kind("operator");
  s.field_condition = r.field("condition");
  return s;
}

}  // namespace

const JuliaSymbols& JuliaSymbols::get() { return grammar_symbols<read, Grammar::Julia>(); }

}  // namespace vantrel::ingest::julia
