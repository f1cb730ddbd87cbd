#pragma once

#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// A node pattern's inline property map, with the conditions the planner moved into the node, read back as the
// WHERE conjuncts they stand for. A fused clause that has no place for a node's conditions (the WHERE push-down
// may have moved some there) carries them in its remainder instead, so no condition is lost.
namespace tessel::graph::languages::cypher::planner {

// The conditions of the named node's inline map and `moved` (the step's, on the node's element) as predicates,
// in property order; none when the node has no variable or one condition is made from the row (a variable,
// another node's property, an expression), which only a pattern can hold.
std::optional<std::vector<Predicate>> inline_conditions_as_predicates(const NodePattern& node,
                                                                      std::span<const PlacedCondition> moved);

// The conjunction of the predicates, each in turn, with `rest` last; none when there is nothing.
std::optional<Predicate> conjunction(std::vector<Predicate> predicates, std::optional<Predicate> rest);

}  // namespace tessel::graph::languages::cypher::planner
