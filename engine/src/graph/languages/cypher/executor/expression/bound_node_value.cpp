#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

// A node the statement deleted, or one missing from the graph, answers with its slot only.
datatypes::Value identity_only(NodeIndex node) {
  datatypes::NodeValue gone;
  gone.id = node;
  return datatypes::Value::node(std::move(gone));
}

}  // namespace

datatypes::Value bound_node_value(const CypherExecutor& ex, const NodeBinding& binding) {
  if (!node_binding_current(ex.identity_tracker, binding)) return identity_only(binding.node);
  if (ex.graph != nullptr) {
    if (auto v = node_value_by_index(*ex.graph, binding.node)) return std::move(*v);
  }
  return identity_only(binding.node);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
