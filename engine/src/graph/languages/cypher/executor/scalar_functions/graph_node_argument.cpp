/*
 * Resolves a graph function's argument to a live node index where it can, and otherwise to an
 * evaluated value, passing an evaluation error on to the caller.
 */
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

Outcome<NodeArgument> node_argument(const expression::ScalarCall& call, const Expression& argument) {
  NodeArgument out;
  if (const auto* variable = argument.as<expr::Variable>()) {
    // A binding whose node the statement deleted is evaluated instead, into the deleted node's value.
    if ((out.node = expression::live_node_read(call.ex.identity_tracker, argument, variable->name, call.row))) return out;
  }
  auto value = expression::evaluate_expression(call.ex, argument, call.row);
  if (!value) return fail(std::move(value.error()));
  // The index moves into node and value stays Null, so callers must test node first: a Null value
  // alone does not mean the argument was null.
  if (value->is(ValueKind::NodeRef)) {
    out.node = value->as_node_ref();
    return out;
  }
  out.value = std::move(*value);
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
