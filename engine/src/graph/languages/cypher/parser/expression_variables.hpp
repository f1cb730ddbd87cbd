#pragma once

#include <set>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher {

// The free variables of an expression: every name it reads from the row it is evaluated on, through every
// form. A name a quantifier, a list comprehension or reduce binds for its own elements is no read of the row's
// name within that form. The names a subquery's patterns write (EXISTS, COUNT, a pattern comprehension) are
// read: each stands for the row's variable when the row binds it, and is told apart only by the scope.
void collect_variables(const Expression& e, std::set<std::string>& names);

// As collect_variables where the names in scope where the expression stands are known: a name a subquery's
// pattern writes is then a read only when `scope` holds it, and is the subquery's own otherwise.
void collect_variables_in_scope(const Expression& e, const std::set<std::string, std::less<>>& scope,
                                std::set<std::string>& names);

// As collect_variables; true when the expression holds a form that reads beyond its row's names (a subquery, a
// pattern comprehension, a pattern condition, a window function), whose reads the names alone do not tell.
bool collect_variables_beyond_row(const Expression& e, std::set<std::string>& names);

// The free variables of a condition, as collect_variables reads them.
void collect_predicate_variables(const Predicate& p, std::set<std::string>& names);

// As collect_predicate_variables; true when the condition holds a form that reads beyond its row's names, as
// collect_variables_beyond_row tells.
bool collect_predicate_variables_beyond_row(const Predicate& p, std::set<std::string>& names);

// Every node and relationship variable the pattern names.
void collect_pattern_variables(const Pattern& p, std::set<std::string>& names);

}  // namespace tessel::graph::languages::cypher
