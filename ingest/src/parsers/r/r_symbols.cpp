/*
 * Fills the table of grammar ids that the R walks compare nodes against, looking up each kind and
 * field by its name; `get` hands it out through `grammar_symbols`.
 */
#include "parsers/r/r_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::r {
namespace {

RSymbols read(const GrammarReader& r) {
  RSymbols s{};
  // Expands to one read per kind listed in the header, so a new kind is added only there, while a
  // new field needs its own line below.
  VANTREL_R_KINDS(VANTREL_READ_KIND)
  s.field_arguments = r.field("arguments");
  s.field_body = r.field("body");
  s.field_default = r.field("default");
  s.field_function = r.field("function");
  s.field_lhs = r.field("lhs");
  s.field_name = r.field("name");
  s.field_operator = r.field("operator");
  s.field_parameters = r.field("parameters");
  s.field_rhs = r.field("rhs");
  s.field_value = r.field("value");
  return s;
}

}  // namespace

const RSymbols& RSymbols::get() { return grammar_symbols<read, Grammar::R>(); }

}  // namespace vantrel::ingest::r
