/*
 * Runs the list of node kinds through the grammar reader to fill one id per field, and serves the
 * table by reference.
 */
#include "parsers/css/css_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::css {
namespace {

CssSymbols read(const GrammarReader& r) {
  CssSymbols s{};
  VANTREL_CSS_KINDS(VANTREL_READ_KIND)
  return s;
}

}  // namespace

const CssSymbols& CssSymbols::get() { return grammar_symbols<read, Grammar::Css>(); }

}  // namespace vantrel::ingest::css
