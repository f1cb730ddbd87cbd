#pragma once

#include <set>
#include <string>

#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Variable collection over the statement records for the passes: which names a MATCH's nodes and a clause
// bind. The walks of what a predicate reads and what a pattern names are the parser's (expression_variables).
namespace tessel::graph::languages::cypher::planner {

// The variables of the node elements of the clause's patterns (relationship and path variables left out).
void collect_match_node_variables(KeptMatch match, std::set<std::string>& names);

// The names a step introduces for the steps after it: a kept MATCH's pattern and path variables, the aliases
// of a WITH and the alias of an UNWIND; other clauses introduce none here, and a fused step binds nothing a
// later pass reads by name.
void clause_bound_variables(const PlanStep& step, std::set<std::string>& names);

// Whether `clause_bound_variables` knows in full the names the clause binds: a MATCH, OPTIONAL MATCH, WHERE,
// row filter, WITH or UNWIND. After any other kind (a procedure's YIELD, LOAD CSV, a write, a subquery) a name
// can be in scope that the count misses.
bool binds_known_variables(const PlanStep& clause);

}  // namespace tessel::graph::languages::cypher::planner
