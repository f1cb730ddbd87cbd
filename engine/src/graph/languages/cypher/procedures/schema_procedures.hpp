#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The procedures that describe the shape of the graph without changing it: its type names, property keys,
// per-type property lists, counts and per-property statistics.
namespace tessel::graph::languages::cypher::procedures {

// `name` is the lower-case catalogue name the read dispatcher routes here.
ProcedureRows call_schema_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                    const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
