#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_row_stream.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The graph-algorithm procedures: centrality, communities, components, core numbers, clustering, triangles, eccentricity and
// diameter. Each reads its options, runs its algorithm under the statement's deadline and cancel flag, and
// answers one row per result entry in the algorithm's order.
namespace tessel::graph::languages::cypher::procedures {

// Whether this build runs the algorithm procedure under `name` (lower case, canonical name or alias).
bool is_algorithm_procedure(std::string_view name);

// `name` is lower case without a prefix and `is_algorithm_procedure`. The options are checked first (unknown
// keys refused); an algorithm's error text becomes the call's error unchanged.
ProcedureRows call_algorithm_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                       const std::vector<YieldItem>& items, ProcedureArgs args);

// The same answer as the algorithm's own arrays, its rows made as they are taken: a consumer that keeps few
// of the rows holds the arrays and one slice, never a row per node.
executor::Outcome<ProcedureRowStream> algorithm_row_stream(const executor::CypherExecutor& ex, std::string_view name,
                                                           const std::vector<YieldItem>& items, ProcedureArgs args);

}  // namespace tessel::graph::languages::cypher::procedures
