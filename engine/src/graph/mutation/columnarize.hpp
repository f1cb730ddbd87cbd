#pragma once

#include "graph/dir_graph/dir_graph.hpp"

namespace tessel::graph::mutation {

// Converts every node type with a type schema to one column store before a save: each type's store is
// rebuilt from its live nodes in ascending node-index order (ids, titles and properties, whether the node
// kept them in its own map or in an older row), every node record becomes a reference to its row with a
// Null id and title, and the type index is left wholly in memory without entries of vanished nodes. The
// dtypes met in row-form maps are recorded first, one (type, property, kind) at a time, so the new columns
// take their kinds from the metadata. A type without a type schema is left as it is. The caller holds the
// graph uniquely.
void columnarize_nodes(dir_graph::DirGraph& graph);

}  // namespace tessel::graph::mutation
