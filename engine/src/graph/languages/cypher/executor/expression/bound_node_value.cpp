/*
 * Translates between the node a row binds and the Node value an expression holds, in both
 * directions. A binding is read out of the graph into a full value, or into a slot-only one when
 * the binding no longer holds. A value is matched back against its slot by type and id, and the
 * slot found can then be bound in the row. Both directions ask the executor's identity tracker
 * before they read the slot, since a slot number alone does not tell which node is meant.
 */
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

// A node the statement deleted, or one missing from the graph, answers with its slot only.
datatypes::Value identity_only_node_value(NodeIndex node) {
  datatypes::NodeValue gone;
  gone.id = node;
  return datatypes::Value::node(std::move(gone));
}

datatypes::Value deleted_node_value(NodeIndex node, std::vector<std::string> labels) {
  datatypes::NodeValue gone;
  gone.id = node;
  gone.labels = std::move(labels);
  return datatypes::Value::node(std::move(gone));
}

datatypes::Value bound_node_value(const CypherExecutor& ex, const NodeBinding& binding) {
  // The tracker is asked before the graph is read, because the slot may by now hold another node,
  // whose labels and properties would otherwise be returned.
  if (!node_binding_current(ex.identity_tracker, binding)) return identity_only_node_value(binding.node);
  if (ex.graph != nullptr) {
    if (auto v = node_value_by_index(*ex.graph, binding.node)) return std::move(*v);
  }
  return identity_only_node_value(binding.node);
}

bool node_value_in_its_slot(const dir_graph::DirGraph& graph, const datatypes::NodeValue& node) {
  // This test must come first: labels.front() below needs at least one label.
  if (node_value_is_identity_only(node)) return false;
  const auto view = storage::storage_node_view(graph_backend(graph), node.id);
  if (!view) return false;
  const auto type = graph_interner(graph).try_resolve(view->record->node_type);
  if (!type || *type != node.labels.front()) return false;
  const datatypes::Value* id = node.properties.get("id");
  if (id == nullptr) return true;
  // With a value of type Person and id 5 in slot 3, slot 3 must hold a Person whose id equals 5;
  // an id the view cannot give compares as Null.
  return storage::node_view_id(*view).into_owned().value_or(datatypes::Value::null()) == *id;
}

// Stricter than node_value_in_its_slot, which accepts a value without an id. The first line guards
// both the graph dereference and as_node().
std::optional<NodeIndex> graph_node_of_value(const CypherExecutor& ex, const datatypes::Value& value) {
  if (ex.graph == nullptr || !value.is(datatypes::ValueKind::Node)) return std::nullopt;
  const datatypes::NodeValue& node = value.as_node();
  // A node of the graph always shows its id: a value without one was drawn by a procedure or is deleted.
  if (node.properties.get("id") == nullptr || !node_binding_current(ex.identity_tracker, NodeBinding{node.id}) ||
      !node_value_in_its_slot(*ex.graph, node))
    return std::nullopt;
  return node.id;
}

void bind_node_of_value(const CypherExecutor& ex, ResultRow& row, std::string_view column) {
  if (row.node_binding(column) != nullptr) return;
  const datatypes::Value* value = row.value(column);
  if (value == nullptr) return;
  if (const auto node = graph_node_of_value(ex, *value)) row.bind_node(column, *node);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
