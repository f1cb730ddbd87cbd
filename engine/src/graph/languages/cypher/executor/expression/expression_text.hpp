#pragma once

#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// Expressions written back as the short Cypher-like text that names result columns: single blanks around
// operators, no brackets, literals as their plain text (a string without quotes), bodies of CASE,
// comprehension filters and subqueries elided. An aggregate computed by an earlier stage is found again under
// this text. Callers inside the executor name it qualified: the parser's full statement text has the same name.
namespace tessel::graph::languages::cypher::executor::expression {

std::string format_expression(const Expression& e);

// The item's alias, else `format_expression` of its expression.
std::string return_item_column_name(const ReturnItem& item);

}  // namespace tessel::graph::languages::cypher::executor::expression
