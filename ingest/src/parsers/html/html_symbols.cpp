/*
 * Fills the HTML node-kind table from the same macro list that declares its fields, so the two
 * cannot drift apart.
 */
#include "parsers/html/html_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::html {
namespace {

HtmlSymbols read(const GrammarReader& r) {
  HtmlSymbols s{};
  VANTREL_HTML_KINDS(VANTREL_READ_KIND)
  return s;
}

}  // namespace

const HtmlSymbols& HtmlSymbols::get() { return grammar_symbols<read, Grammar::Html>(); }

}  // namespace vantrel::ingest::html
