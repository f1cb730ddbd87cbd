#include <string>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

const EdgeBinding* bound_relationship(const expression::ScalarCall& call) {
  const auto* variable = call.args[0].as<expr::Variable>();
  return variable == nullptr ? nullptr : expression::edge_binding_read(call.args[0], variable->name, call.row);
}

}  // namespace

// id(n) is the node's own id value, of whatever kind it was loaded with ('fn:main', 42, ...); id(r) is the
// relationship's index, since relationships carry no id of their own.
EvalResult id_body(const expression::ScalarCall& call) {
  if (call.args.empty()) return Value::null();
  if (const EdgeBinding* edge = bound_relationship(call)) return Value::int64(edge->edge);
  // A node the statement deleted keeps the id it had, whatever node holds its slot now.
  if (const auto* variable = call.args[0].as<expr::Variable>()) {
    if (const NodeBinding* node = expression::node_binding_read(call.args[0], variable->name, call.row)) {
      if (auto id = expression::deleted_node_id(call.ex.identity_tracker, *node)) return std::move(*id);
    }
  }
  auto argument = node_argument(call, call.args[0]);
  if (!argument) return fail(std::move(argument.error()));
  if (argument->node) {
    if (call.ex.graph == nullptr) return Value::null();
    auto id = storage::storage_node_id(graph_backend(*call.ex.graph), *argument->node);
    return id ? std::move(*id) : Value::null();
  }
  const Value& value = argument->value;
  if (value.is(ValueKind::Relationship)) return Value::int64(value.as_relationship().id);
  if (value.is(ValueKind::Node)) {
    const Value* id = value.as_node().properties.get("id");
    return id != nullptr ? *id : Value::null();
  }
  return Value::null();
}

// Nodes and relationships share one form, the index in decimal digits.
EvalResult element_id_body(const expression::ScalarCall& call) {
  if (call.args.empty()) return Value::null();
  if (const EdgeBinding* edge = bound_relationship(call)) return Value::string(std::to_string(edge->edge));
  auto argument = node_argument(call, call.args[0]);
  if (!argument) return fail(std::move(argument.error()));
  if (argument->node) return Value::string(std::to_string(*argument->node));
  const Value& value = argument->value;
  if (value.is(ValueKind::Relationship)) return Value::string(std::to_string(value.as_relationship().id));
  if (value.is(ValueKind::Node)) return Value::string(std::to_string(value.as_node().id));
  return Value::null();
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
