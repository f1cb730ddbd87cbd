#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// RETURN, ORDER BY, an optional SKIP and a literal LIMIT ending the statement: replaced by one fused clause
// that projects the rows and keeps only the SKIP + LIMIT best of them in a bounded heap instead of sorting
// them all. A SKIP stays behind the fused clause and drops the first of the kept rows.
namespace tessel::graph::languages::cypher::planner {

void fuse_order_by_top_k(Plan& query, const PassContext& context);

// The RETURN a top-k clause may project and rank: no DISTINCT or HAVING, no `*`, no aggregate and no window
// function among its items.
bool return_ranks_plainly(const ProjectionParts& ret);

// Whether a UNION joins the statement's parts: its clauses are then left as written.
bool statement_has_union(const std::vector<PlanStep>& clauses);

}  // namespace tessel::graph::languages::cypher::planner
