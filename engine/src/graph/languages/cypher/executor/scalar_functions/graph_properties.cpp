#include <string>

#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The map's keys in its own order, which is by key.
Value keys_of(const datatypes::PropMap& map) {
  Value::List keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.push_back(Value::string(key));
  return Value::list(std::move(keys));
}

// The properties of a node of the graph as its Node value shows them (engine-owned id, title and type, the
// stored properties and the type's aliases); nothing when the node no longer exists.
std::optional<datatypes::PropMap> graph_node_properties(const expression::ScalarCall& call, NodeIndex node) {
  if (call.ex.graph == nullptr) return std::nullopt;
  auto value = expression::node_value_by_index(*call.ex.graph, node);
  if (!value || !value->is(ValueKind::Node)) return std::nullopt;
  return value->as_node().properties;
}

// The map form of a value: a map itself, a node's or a relationship's properties; nothing for other kinds.
std::optional<datatypes::PropMap> value_properties(const expression::ScalarCall& call, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Map:
      return value.as_map();
    case ValueKind::Node:
      return value.as_node().properties;
    case ValueKind::Relationship:
      return expression::relationship_properties(call.ex, value.as_relationship());
    default:
      return std::nullopt;
  }
}

}  // namespace

EvalResult keys_body(const expression::ScalarCall& call) {
  if (call.args.empty()) return Value::null();
  auto argument = node_argument(call, call.args[0]);
  if (!argument) return fail(std::move(argument.error()));
  if (argument->node) {
    if (auto properties = graph_node_properties(call, *argument->node)) return keys_of(*properties);
    return Value::null();
  }
  auto properties = value_properties(call, argument->value);
  return properties ? keys_of(*properties) : Value::null();
}

EvalResult properties_body(const expression::ScalarCall& call) {
  if (call.args.size() != 1) return fail("properties() requires 1 argument: a node or relationship");
  auto argument = node_argument(call, call.args[0]);
  if (!argument) return fail(std::move(argument.error()));
  // Only a node, a relationship or a map has properties; null has none to give.
  const Value& value = argument->value;
  if (!argument->node && !value.is_null() && !value.is(ValueKind::Map) && !value.is(ValueKind::Node) &&
      !value.is(ValueKind::Relationship))
    return type_error("properties() requires a node, relationship or map, got " + kind_of(value));
  auto properties = argument->node ? graph_node_properties(call, *argument->node)
                                   : value_properties(call, argument->value);
  return properties ? Value::map(std::move(*properties)) : Value::null();
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
