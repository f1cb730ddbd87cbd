#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::css {

// Every node kind the style-sheet walk reads, resolved once to the grammar's numeric ids.
#define VANTREL_CSS_KINDS(X)                                                                                    \
  X(arguments) X(at_rule) X(block) X(call_expression) X(declaration) X(import_statement) X(media_statement)    \
  X(plain_value) X(property_name) X(rule_set) X(selectors) X(string_value)

struct CssSymbols {
#define VANTREL_CSS_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_CSS_KINDS(VANTREL_CSS_KIND_FIELD)
#undef VANTREL_CSS_KIND_FIELD

  // The table of the compiled-in CSS grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const CssSymbols& get();
};

}  // namespace vantrel::ingest::css
