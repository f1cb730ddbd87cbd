#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operators of the fused chain counts: the number of paths of a fixed chain, propagated hop by hop as a
// count per reached node (each node reached with the number of partial paths that end at it), so the cost
// follows the relationships walked, not the number of paths; the distinct end nodes are the nodes the last
// hop reaches.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_chain_path_count(const executor::CypherExecutor& ex,
                                                                      const fused::ChainPathCount& clause);

executor::Outcome<executor::ResultSet> execute_fused_chain_distinct_count(const executor::CypherExecutor& ex,
                                                                          const fused::ChainDistinctCount& clause);

// Path counts grouped by the chain's last node or a key computed from it: one row per key, in the order the walk
// first reached a node of that key.
executor::Outcome<executor::ResultSet> execute_fused_chain_grouped_path_count(const executor::CypherExecutor& ex,
                                                                             const fused::ChainGroupedPathCount& clause);

}  // namespace tessel::graph::languages::cypher::statement
