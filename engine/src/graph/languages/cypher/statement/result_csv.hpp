#pragma once

#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/operators/result/result_table.hpp"

namespace tessel::graph::languages::cypher::statement {

// Appends one CSV field: between double quotes, inner quotes doubled, when it holds a comma, a double quote,
// a line feed or a carriage return; as it is otherwise (an empty field writes nothing).
void csv_push_field(std::string& out, std::string_view field);

// The result as CSV: a header line of column names, then one line per row of cell texts; every line ends
// with a line feed.
std::string result_to_csv(const CypherResult& result);

}  // namespace tessel::graph::languages::cypher::statement
