#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// Converts every node type with a type schema to one column store before a save: each type's store is
// rebuilt from its live nodes in ascending node-index order (ids, titles and properties, whether the node
// kept them in its own map or in an older row), every node record becomes a reference to its row with a
// Null id and title, and the type index is left wholly in memory listing each live node once, under its own
// type (entries of vanished nodes, of slots another type has taken since, and repeats dropped; live nodes
// it missed appended). The dtypes met in row-form maps are recorded first, one (type, property, kind) at a
// time, so the new columns take their kinds from the metadata. A type without a type schema is left as it
// is. Over the graph's column memory budget the new stores are then spilled to files. The caller holds
// the graph uniquely.
void columnarize_nodes(DirGraph& graph);

// Whether a save must first move every node's properties into column stores: true unless the stores already
// hold every live node, type by type, as rows 0, 1, 2, ... in node order with matching titles.
bool needs_columnarize(const DirGraph& graph);

}  // namespace tessel::graph::dir_graph
