#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// A WITH that groups and aggregates, followed directly by the statement's final RETURN that only hands its
// columns on by name (each exactly once, in any order) and the RETURN's own ORDER BY / SKIP / LIMIT, is the
// same statement as one RETURN that aggregates:
//   MATCH ... WITH f.id AS id, count(c) AS n RETURN n, id ORDER BY n DESC LIMIT 5
//   -> MATCH ... RETURN count(c) AS n, f.id AS id ORDER BY n DESC LIMIT 5
// Folding it lets the aggregate fusions and their top-k cut see the RETURN form. Columns, their names and their
// order stay the RETURN's. The fold declines whatever could change a row or an error's text: a WHERE, DISTINCT
// or row cap on the WITH, a RETURN that computes, renames or drops a column, sort keys that are not bare column
// names, a column name that shadows an earlier variable, and any clause before the WITH other than a MATCH,
// OPTIONAL MATCH, WHERE, WITH or UNWIND.
namespace tessel::graph::languages::cypher::planner {

void fold_aggregating_with_into_return(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
