#include "graph/languages/cypher/parser/column_text.hpp"

#include "graph/languages/cypher/parser/cypher_text.hpp"

namespace tessel::graph::languages::cypher {

// The generated name is the statement's own rendering of the expression: it keeps every bracket the grouping
// needs and quotes strings, so two items whose written texts differ only in brackets or quotes never share a
// column, and an aggregate read back by its expression finds its own value.
std::string column_text(const Expression& e) { return format_expression(e); }

std::string return_item_column_name(const ReturnItem& item) {
  return item.alias ? *item.alias : column_text(item.expression);
}

}  // namespace tessel::graph::languages::cypher
