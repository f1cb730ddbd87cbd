#pragma once

#include <optional>

#include "graph/languages/cypher/executor/expression/functions.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

// A graph function's argument as a node of the graph, or as the value it evaluated to when it names none.
struct NodeArgument {
  std::optional<NodeIndex> node;
  // Null when `node` is set: a node read from the row's bindings is never evaluated into a value.
  Value value;
};

// A bare variable the row binds as a node names that node without being evaluated; any other argument is
// evaluated once, and a NodeRef names its node. A Node value names none here: its index may belong to a graph
// the statement has since changed, so callers decide from the value's own fields.
Outcome<NodeArgument> node_argument(const expression::ScalarCall& call, const Expression& argument);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
