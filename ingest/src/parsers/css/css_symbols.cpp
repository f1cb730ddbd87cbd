#include "parsers/css/css_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::css {
namespace {

CssSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Css);
  require_readable_grammar(l, "css");
  CssSymbols s{};
#define VANTREL_CSS_KIND_RESOLVE(kind) s.kind = require_symbol(l, "css", #kind, true);
  VANTREL_CSS_KINDS(VANTREL_CSS_KIND_RESOLVE)
#undef VANTREL_CSS_KIND_RESOLVE
  return s;
}

}  // namespace

const CssSymbols& CssSymbols::get() {
  static const CssSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::css
