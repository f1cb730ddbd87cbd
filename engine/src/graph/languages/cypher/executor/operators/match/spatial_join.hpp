#pragma once

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operator of the fused containment join: the container nodes' shapes go into an R-tree keyed by their
// bounding rectangles, each probe node's point asks it for the rectangles that hold the point, and the
// shape's own containment test confirms each hit. It gives the rows that the two node scans and the
// contains() filter give, without testing every pair; under a valid-time filter, those of the admitted nodes.
namespace tessel::graph::languages::cypher::statement {

// An empty input is the start of the statement (the pipeline skips the join when earlier clauses left no
// rows). Each input row is joined with every containing pair; a row that already binds the container or probe
// variable keeps only the pairs of that node. `prepared_remainder`: the test the planner prepared for the
// remaining WHERE; none when it runs as written.
executor::Outcome<executor::ResultSet> execute_spatial_join(const executor::CypherExecutor& ex,
                                                            const fused::SpatialJoin& clause,
                                                            executor::ResultSet input,
                                                            const WhereTest* prepared_remainder);

}  // namespace tessel::graph::languages::cypher::statement
