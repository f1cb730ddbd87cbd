#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// MATCH of one node pattern, an optional WHERE, then a RETURN of grouping keys and plain aggregates (count,
// sum, avg, min, max): replaced by one fused clause that scans the label's nodes once and folds each node
// into its group, with no matched row built per node. Only the statement's first clauses are examined.
namespace tessel::graph::languages::cypher::planner {

void fuse_node_scan_aggregate(Plan& query, const PassContext& context);

// MATCH of one labelled node pattern, an optional WHERE, a RETURN without aggregates, ORDER BY and a literal
// LIMIT ending the statement: replaced by one fused clause that keeps the best nodes in a bounded heap while
// it scans and projects the RETURN items for those nodes alone.
void fuse_node_scan_top_k(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
