#pragma once

#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// IN tests against a list that is the same for every row are answered from a membership set built once per
// statement: `n.name IN ['a', 'b', ...]` (literal members, negated number literals, parameters) and
// `n.name IN $names` with a list parameter. Without it every row evaluates each member and compares with
// each, which costs the list's length per row. Only the conditions of WHERE clauses (after MATCH, OPTIONAL
// MATCH, WITH, FILTER, and inside subqueries and set-operation arms) are prepared, through AND, OR, XOR and
// NOT; an IN whose list holds anything that depends on the row stays as written.
namespace tessel::graph::languages::cypher::planner {

// The prepared form of one condition, or the condition itself when nothing in it qualifies.
Predicate prepare_literal_sets(Predicate predicate, const param::QueryParams& params);

void prepare_literal_sets(std::vector<Clause>& clauses, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
