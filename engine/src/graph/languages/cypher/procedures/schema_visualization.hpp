#pragma once

#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// db.schema.visualization: the graph's schema drawn as a graph of its own, one virtual node per label and one
// virtual relationship per recorded (source label, connection type, target label) combination.
namespace tessel::graph::languages::cypher::procedures {

// Exactly one row: `nodes` and `relationships`, two Lists. A node's id is its label's position in sorted label
// order; its properties are `name`, `indexes` and `constraints` (the names of the listed indexes and
// constraints that cover the label). A combination whose source or target is not a visible label (a
// graph-carried record type) is left out.
std::vector<executor::ResultRow> schema_visualization_rows(const dir_graph::DirGraph& graph,
                                                           const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
