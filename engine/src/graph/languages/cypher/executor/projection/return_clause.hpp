#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// RETURN and WITH: the rows reaching the clause become the rows leaving it, by aggregation or by plain
// projection, with `*` expanded, DISTINCT, HAVING or WITH's WHERE applied, and WITH's variables rebound.
namespace tessel::graph::languages::cypher::executor::projection {

// `carried_names`: names whose old projected values (RETURN) or bindings (WITH) later clauses still need.
// `label` names the clause in a byte-bound error.
Outcome<ResultSet> execute_return(const CypherExecutor& ex, const ReturnClause& clause, ResultSet input,
                                  const std::vector<std::string>& carried_names,
                                  std::string_view label = "Return");
// `node_bindings_stand`: the caller knows that no clause after this one expands `*` (whose columns follow the
// order of a row's values and bindings), so a bare variable item bound to a node may stay a binding alone.
// `distinct_filter_names`: for a WITH DISTINCT, the names its WHERE reads that it does not output, as the planner
// decided them for the step (`PipelineDecisions`); the WHERE then filters each row before the duplicates go.
Outcome<ResultSet> execute_with(const CypherExecutor& ex, const WithClause& clause, ResultSet input,
                                const std::vector<std::string>& carried_names, bool node_bindings_stand = false,
                                const std::vector<std::string>& distinct_filter_names = {});

struct ProjectionContext {
  const std::vector<ReturnItem>* items = nullptr;
  const std::vector<std::string>* carried_names = nullptr;
  const CypherExecutor* ex = nullptr;
  std::vector<Expression> folded;  // one per item
  std::vector<std::string> columns;  // one per item
  // One per item, or empty: the item is a bare variable whose node binding stands for it, so a row that binds
  // the variable to a node and projects no value under it is given no value (the binding is rebound after).
  std::vector<bool> binding_stands;
};

// Projects one row in place: every item evaluated into a new projected list, carried names kept.
Status project_return_row(const ProjectionContext& ctx, ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::projection
