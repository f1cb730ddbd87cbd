#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// The operator of the fused chain path count: the number of paths of a fixed chain, propagated hop by hop as
// a count per reached node (each node reached with the number of partial paths that end at it), so the cost
// follows the relationships walked, not the number of paths.
namespace tessel::graph::languages::cypher::statement {

executor::Outcome<executor::ResultSet> execute_fused_chain_path_count(const executor::CypherExecutor& ex,
                                                                      const fused::ChainPathCount& clause);

}  // namespace tessel::graph::languages::cypher::statement
