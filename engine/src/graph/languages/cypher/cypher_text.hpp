#pragma once

#include <string>

#include "graph/languages/cypher/parser/records.hpp"

// Cypher text written back from parsed records. The text of an expression names unaliased result columns and
// matches ORDER BY items with WITH items, so equal expressions always give equal texts; the text of a whole
// statement reads back to an equal statement.
namespace tessel::graph::languages::cypher {

std::string format_expression(const Expression& e);
std::string format_predicate(const Predicate& p);
std::string format_query(const CypherQuery& q);

}  // namespace tessel::graph::languages::cypher
