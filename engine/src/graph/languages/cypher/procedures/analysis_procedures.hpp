#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// Questions about code graphs (the graphs the code-graph builder writes): functions nothing uses, tests
// that reach changed files, entities that differ between two revisions, and fresh per-type edge counts.
namespace tessel::graph::languages::cypher::procedures {

// `name` is one of `dead_code`, `affected_tests`, `rev_diff`, `refresh_stats`. The scans test the
// statement's deadline and cancel flag every 4096 nodes.
ProcedureRows call_analysis_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                      const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
