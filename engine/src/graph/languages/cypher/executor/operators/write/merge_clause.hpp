#pragma once

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// MERGE: for every row the pattern is matched against the graph as it stands (earlier rows' creations
// included), with the row's bound nodes as anchors and the property values of the row. Every match gives
// an output row and runs ON MATCH; no match creates the whole pattern through CREATE's walk and runs
// ON CREATE. A null property value cannot be merged on.
namespace tessel::graph::languages::cypher::write {

Outcome<ResultSet> execute_merge(const WriteClauseContext& ctx, const MergeClause& clause, ResultSet input);

}  // namespace tessel::graph::languages::cypher::write
