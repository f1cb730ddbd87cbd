#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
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

// Whether the node a Node value was taken of still lives in the value's slot: the slot holds a node of the
// value's type (its first label) whose id is the value's id. A node's type and id never change and no two
// nodes of a type share an id, so a later node that took the slot is told apart from the value's node however
// the value was kept (a row, a list, a stored property), while the node's other properties may have changed
// since. A value without labels (a deleted node's) names no slot's node; a value without an id (no
// properties: a bare value a caller passed) names the node of its type in its slot.
bool node_value_in_its_slot(const dir_graph::DirGraph& graph, const datatypes::NodeValue& node);

// The slot of the node a Node value names (node_value_in_its_slot for a value that shows an id, as every node
// of the graph does, and the slot lost no node during the statement), so that a pattern takes the value as
// that bound node whatever expression made it (an aggregate, a subscript, an unwound list, a stored property).
// A deleted node's value, a value whose slot is vacant or holds another node, and a node value a procedure
// drew (no id; its slot numbers count something else) name none.
std::optional<NodeIndex> graph_node_of_value(const CypherExecutor& ex, const datatypes::Value& value);

// Binds `column` of the row to the node its value names (graph_node_of_value), unless a node is bound there
// already, so that a pattern reading the column starts from that node. A write clause does not call it: it
// refuses a stale value with the value's own texts.
void bind_node_of_value(const CypherExecutor& ex, ResultRow& row, std::string_view column);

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
