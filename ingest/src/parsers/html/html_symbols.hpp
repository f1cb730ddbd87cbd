#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::html {

// Every node kind the document walk reads, resolved once to the grammar's numeric ids.
#define VANTREL_HTML_KINDS(X)                                                                                   \
  X(attribute) X(attribute_name) X(attribute_value) X(element) X(quoted_attribute_value) X(raw_text)           \
  X(script_element) X(start_tag) X(style_element) X(tag_name) X(text)

struct HtmlSymbols {
#define VANTREL_HTML_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_HTML_KINDS(VANTREL_HTML_KIND_FIELD)
#undef VANTREL_HTML_KIND_FIELD

  // The table of the compiled-in HTML grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const HtmlSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::html
