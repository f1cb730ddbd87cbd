#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// Rule procedures: CALL procedures that list the graph elements breaking one structural rule, one row per
// finding. Their parameters come as one map argument and their columns through YIELD; every column a rule
// answers with is required, and a missing one refuses the call before the graph is read.
namespace tessel::graph::languages::cypher::procedures {

// Whether this build runs the rule procedure of that catalogue name (lower case).
bool is_rule_procedure_served(std::string_view lower_name);

// Runs one served rule procedure on the executor's graph, which it only reads. The scans test the statement's
// deadline and cancel flag every 4096 nodes or relationships, so a late or cancelled statement answers the
// timeout or cancellation text instead of the rows found so far.
ProcedureRows run_rule_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                 const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
