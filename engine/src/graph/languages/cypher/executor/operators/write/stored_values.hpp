#pragma once

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// What a write clause stores for an evaluated value. A stored value outlives the statement, so it must not
// name a node by its storage slot: after the node is deleted the slot reads as no node, and once a later node
// takes it, as that node. A reference (NodeRef) is stored as the title of the node it names now; a reference
// to a node that is gone, and the value of a node this statement deleted, are stored as Null, at any depth of
// lists and maps. Every reader (IS NULL, coalesce, count, DISTINCT, ordering, a saved file) then sees the one
// stored value. A Node value of a live node is kept as the value it is.
namespace tessel::graph::languages::cypher::write {

datatypes::Value stored_property_value(const WriteClauseContext& ctx, datatypes::Value value);

}  // namespace tessel::graph::languages::cypher::write
