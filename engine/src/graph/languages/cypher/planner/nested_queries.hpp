#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// The bodies of CALL { } subqueries are planned as statements of their own: the passes run over each body
// with the scope it starts from, and the planned steps are kept on the clause for every row the body runs for.
namespace tessel::graph::languages::cypher::planner {

// The first pass. A correlated body, one whose MATCH patterns bind an imported name or compare an inline
// property with one, or whose clauses read one in any other place, also switches off the count, aggregate and
// chain-count fusions, which answer without the incoming row.
void optimize_nested_queries(Plan& query, const PassContext& context);

// Whether a body importing `imports` joins against them, as above. An empty import set never does.
bool correlated_subquery_body(const CypherQuery& body, const std::set<std::string>& imports);

}  // namespace tessel::graph::languages::cypher::planner
