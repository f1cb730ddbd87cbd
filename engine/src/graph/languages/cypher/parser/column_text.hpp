#pragma once

#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// The generated name of an unaliased projection item: the expression as `format_expression` (cypher_text.hpp)
// writes it. A projection keeps its values under this text and an aggregate is found again under it; the
// result shows the first RETURN's unaliased items under their written texts instead (`column_display`).
namespace tessel::graph::languages::cypher {

std::string column_text(const Expression& e);

// The item's alias, else `column_text` of its expression.
std::string return_item_column_name(const ReturnItem& item);

}  // namespace tessel::graph::languages::cypher
