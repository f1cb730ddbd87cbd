#pragma once

#include <string>
#include <vector>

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

// The slot-only answer of a node the statement deleted.
datatypes::Value identity_only_node_value(NodeIndex node);

// Whether a Node value is such a slot-only answer: a node of the graph never is one, so whatever node its
// slot holds now is not the node the value names.
inline bool node_value_is_identity_only(const datatypes::NodeValue& node) { return node.labels.empty(); }

// What a Node value taken while its node lived becomes once the statement deletes the node: its slot and
// labels stay, so that a write through it is refused with the type the node had; its properties go.
datatypes::Value deleted_node_value(NodeIndex node, std::vector<std::string> labels);

// Whether a Node value names a node the statement deleted (either form above). A node of the graph always
// shows its id, title and type among its properties (node_value_by_index), so a value without properties
// never names the node in its slot, whatever node that is.
inline bool node_value_is_deleted(const datatypes::NodeValue& node) { return node.properties.empty(); }

}  // namespace tessel::graph::languages::cypher::executor::expression
