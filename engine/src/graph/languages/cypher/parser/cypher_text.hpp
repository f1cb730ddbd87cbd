#pragma once

#include <string>
#include <string_view>

#include "graph/languages/cypher/parser/records.hpp"

// Cypher text written back from parsed records. The text of an expression names unaliased result columns and
// matches ORDER BY items with WITH items, so equal expressions always give equal texts; the text of a whole
// statement reads back to an equal statement.
namespace tessel::graph::languages::cypher {

std::string format_expression(const Expression& e);
std::string format_query(const CypherQuery& q);

// A name as Cypher text: bare when it reads back as the same identifier, else between backticks.
void append_cypher_name(std::string& out, std::string_view name);
// A standalone schema statement as Cypher text.
void append_schema_statement(std::string& out, const SchemaCommand& command);

}  // namespace tessel::graph::languages::cypher
