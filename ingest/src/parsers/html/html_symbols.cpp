#include "parsers/html/html_symbols.hpp"

#include "parsers/grammar.hpp"
#include "parsers/shared/grammar_symbols.hpp"

namespace vantrel::ingest::html {
namespace {

HtmlSymbols resolve() {
  const TSLanguage* l = grammar_language(Grammar::Html);
  require_readable_grammar(l, "html");
  HtmlSymbols s{};
#define VANTREL_HTML_KIND_RESOLVE(kind) s.kind = require_symbol(l, "html", #kind, true);
  VANTREL_HTML_KINDS(VANTREL_HTML_KIND_RESOLVE)
#undef VANTREL_HTML_KIND_RESOLVE
  return s;
}

}  // namespace

const HtmlSymbols& HtmlSymbols::get() {
  static const HtmlSymbols symbols = resolve();
  return symbols;
}

}  // namespace vantrel::ingest::html
