#pragma once

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// The bodies of CALL { } subqueries and the arms of set operations are planned as statements of their own: the
// passes run over each with the scope it starts from, and the planned steps are kept on the clause for every
// row or run it serves.
namespace tessel::graph::languages::cypher::planner {

// The first pass. A correlated body, one whose MATCH patterns bind an imported name or compare an inline
// property with one, or whose clauses read one in any other place, also switches off the count, aggregate and
// chain-count fusions, which answer without the incoming row.
void optimize_nested_queries(Plan& query, const PassContext& context);

// Whether a body importing `imports` joins against them, as above. An empty import set never does.
bool correlated_subquery_body(const CypherQuery& body, const std::set<std::string>& imports);

// A set operation is planned arm by arm, each arm's own clauses as a statement of their own under the context
// of the statement it belongs to: the clauses before the first UNION through the passes, the arms after it
// into the clause that holds them (`UnionClause::planned`), the tags of every arm gathered for EXPLAIN. Arms that
// disagree on their columns are left as written, the statement being refused when it runs. False, with nothing
// changed, when the plan holds no set operation.
bool optimize_set_operation_arms(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
