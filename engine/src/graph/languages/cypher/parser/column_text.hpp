#pragma once

#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// Expressions written back as the short Cypher-like text that names result columns: single blanks around
// operators, no brackets, literals as their plain text (a string without quotes), bodies of CASE,
// comprehension filters and subqueries elided. An aggregate computed by an earlier stage is found again under
// this text. It is not the statement text of `format_expression` (cypher_text.hpp), which quotes strings and
// keeps every body so that it reads back to an equal statement.
namespace tessel::graph::languages::cypher {

std::string column_text(const Expression& e);

// The item's alias, else `column_text` of its expression.
std::string return_item_column_name(const ReturnItem& item);

}  // namespace tessel::graph::languages::cypher
