#pragma once

#include <set>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

// Adds every variable name the expression references: variables, roots of property accesses, and the names
// inside nested lists, maps, CASE, subscripts and function arguments.
void collect_variables(const Expression& e, std::set<std::string>& names);

// Every variable the predicate reads, through nested predicates and expressions (pattern variables of
// EXISTS included).
void collect_predicate_variables(const Predicate& p, std::set<std::string>& names);

// Every node and relationship variable the pattern names.
void collect_pattern_variables(const Pattern& p, std::set<std::string>& names);

}  // namespace tessel::graph::languages::cypher
