#pragma once

#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "param/query_params.hpp"

// IN tests against a list that is the same for every row (`fixed_membership`) are answered from a membership
// set built once per statement. Without it every row evaluates each member and compares with each, which costs
// the list's length per row. The sets are made once the passes are done, so that each pass reads the IN as
// written: for the WHERE conditions of the kept MATCH, OPTIONAL MATCH, WITH, WHERE and FILTER clauses and the
// conditions the fused steps carry, through AND, OR, XOR and NOT, each step gets the test it runs for such a
// condition (`PlanStep::prepared_wheres`); the syntax records stay as written. An IN whose list holds anything
// that depends on the row, a condition nested deeper than the preparation goes, and the clauses of a CALL { }
// body or set-operation arm that runs as written keep the evaluation as written.
namespace tessel::graph::languages::cypher::planner {

void prepare_literal_sets(std::vector<PlanStep>& steps, const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::planner
