#pragma once

#include <cstddef>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// A WITH may pass a node on as its binding alone, making the node's value only where a later step needs it:
// WITH n, ... ORDER BY ... LIMIT k then makes the values of the k rows it keeps, not of all.
namespace tessel::graph::languages::cypher::statement {

// Whether the step reads a node passed on as its binding alone as it would read the node's value: it makes
// the value from the binding where it needs one, and expands no `*` (whose columns follow the order of a row's
// values and bindings).
bool reads_nodes_through_bindings(const PlanStep& step);

// Whether a WITH at `position` may pass its nodes on as bindings alone: the steps after it, up to and with the
// next projection (which either drops a name or makes its value again), all read nodes through bindings.
bool node_bindings_stand_after(const std::vector<PlanStep>& steps, std::size_t position, std::size_t end);

}  // namespace tessel::graph::languages::cypher::statement
