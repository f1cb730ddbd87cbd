#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Some operators own steps of their own to run: a CALL { } body, the arm of a set operation, the clauses a
// streamed CALL feeds its slices through. Those steps run as the statement's pipeline runs any steps, and the
// pipeline sits above the operators, so the pipeline that runs such an operator hands it the way to run them.
namespace tessel::graph::languages::cypher::statement {

// What the pipeline of a CALL { } body knows of the subquery it runs: the names in scope when the body starts,
// the imported names that stay bound through every WITH of the body (the scoped import forms) and the seed
// row they are bound from. The seed row also starts every set-operation arm of the body.
struct SubqueryScope {
  std::vector<std::string> initial_names;
  std::vector<std::string> kept_across_with;
  const executor::ResultRow* seed = nullptr;
};

// Runs the steps at positions [begin, end) of `steps` over `input` (the pipeline's run_clause_range, whose
// comment tells what `scope`, `opens_statement` and `node_bindings_stand` do).
using StepRangeRun = executor::Outcome<executor::ResultSet> (*)(const executor::CypherExecutor& ex,
                                                               const std::vector<PlanStep>& steps,
                                                               std::size_t begin, std::size_t end,
                                                               executor::ResultSet input,
                                                               const SubqueryScope* scope, bool opens_statement,
                                                               bool node_bindings_stand);

}  // namespace tessel::graph::languages::cypher::statement
