#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

#include <array>
#include <optional>

#include "graph/dir_graph/labels.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

namespace {

using expression::bound_edge_type;
using expression::evaluate_expression;
using expression::relationship_value_type;
using expression::ScalarCall;
using expression::ScalarFunction;

// labels(n): the node's labels, its primary type first; a Node value answers with its own list. The argument
// is evaluated at most once: a plain variable the row binds as a node is read from the row.
EvalResult labels_body(const ScalarCall& call) {
  const auto& [ex, name, args, row] = call;
  if (args.empty()) return Value::null();
  std::optional<NodeIndex> node;
  if (const auto* variable = args[0].as<expr::Variable>()) node = row.node(variable->name);
  EvalResult value = Value::null();
  if (!node) {
    value = evaluate_expression(ex, args[0], row);
    if (!value) return value;
    if (value->is(ValueKind::NodeRef)) node = value->as_node_ref();
  }
  if (ex.graph != nullptr && node) {
    const std::vector<storage::InternedKey> keys = dir_graph::node_labels(*ex.graph, *node);
    // A node that no longer exists has no labels to read: the value itself decides, as for any other value.
    if (!keys.empty()) {
      Value::List names;
      names.reserve(keys.size());
      for (const storage::InternedKey key : keys) {
        const auto name = ex.graph->store.interner.try_resolve(key);
        names.push_back(Value::string(name ? std::string(*name) : std::string()));
      }
      return Value::list(std::move(names));
    }
  }
  if (!value->is(ValueKind::Node)) return Value::null();
  Value::List names;
  for (const std::string& label : value->as_node().labels) names.push_back(Value::string(label));
  return Value::list(std::move(names));
}

// type(r): the relationship's type name.
EvalResult type_body(const ScalarCall& call) {
  const auto& [ex, name, args, row] = call;
  if (args.empty()) return Value::null();
  if (const auto* variable = args[0].as<expr::Variable>()) {
    if (const EdgeBinding* binding = row.edge(variable->name)) {
      const auto type = bound_edge_type(ex, *binding);
      return type ? Value::string(*type) : Value::null();
    }
  }
  auto value = evaluate_expression(ex, args[0], row);
  if (!value) return value;
  if (!value->is(ValueKind::Relationship)) return Value::null();
  const auto type = relationship_value_type(ex, value->as_relationship());
  return type ? Value::string(*type) : Value::null();
}

// Sorted by name, as the table's lookup requires.
constexpr std::array<ScalarFunction, 2> kFunctions{{
    {"labels", labels_body},
    {"type", type_body},
}};

}  // namespace

ScalarFunctionFamily graph_functions() noexcept { return kFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
