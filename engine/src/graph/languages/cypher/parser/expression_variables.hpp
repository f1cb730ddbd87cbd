#pragma once

#include <set>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

// Adds every variable name the expression references: variables, roots of property accesses, and the names
// inside nested lists, maps, CASE, subscripts and function arguments.
void collect_variables(const Expression& e, std::set<std::string>& names);

}  // namespace tessel::graph::languages::cypher
