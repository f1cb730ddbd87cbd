#pragma once

#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// Expressions written back as the short Cypher-like text that names result columns: single blanks around
// operators, no brackets, literals as their plain text (a string without quotes). A projection keeps its values
// under this text and an aggregate is found again under it, so two items must not share one: boolean operators,
// CASE, filtered comprehensions, quantifiers, reduce and subqueries are written whole, as `format_expression`
// (cypher_text.hpp) writes them, quoting strings and keeping every body so that they read back the same.
namespace tessel::graph::languages::cypher {

std::string column_text(const Expression& e);

// The item's alias, else `column_text` of its expression.
std::string return_item_column_name(const ReturnItem& item);

}  // namespace tessel::graph::languages::cypher
