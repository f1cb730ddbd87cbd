#pragma once

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

namespace tessel::graph::languages::cypher::executor {
struct CypherExecutor;
}

// A node binding, or a path's node, turned into its Node value.
namespace tessel::graph::languages::cypher::executor::expression {

// The node as the graph holds it while the binding names it. A node the statement deleted answers with its
// slot only (no labels, no properties), also when a later node took its slot; a node of the graph always
// carries at least its type as a label, so the two never compare equal. A node missing from the graph
// otherwise answers with its slot as well.
datatypes::Value bound_node_value(const CypherExecutor& ex, const NodeBinding& binding);

// Whether a Node value is such a slot-only answer: a node of the graph never is one, so whatever node its
// slot holds now is not the node the value names.
inline bool node_value_is_identity_only(const datatypes::NodeValue& node) { return node.labels.empty(); }

}  // namespace tessel::graph::languages::cypher::executor::expression
