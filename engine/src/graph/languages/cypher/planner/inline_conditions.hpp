#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// A node pattern's inline property map read back as the WHERE conjuncts it stands for. A fused clause that
// has no place for a node's inline map (the WHERE push-down may have moved conditions there) carries them in
// its remainder instead, so no condition is lost.
namespace tessel::graph::languages::cypher::planner {

// The conditions of the named node's inline map as predicates, in the map's order; none when the node has
// no variable or one condition is made from the row (a variable, another node's property, an expression),
// which only a pattern can hold.
std::optional<std::vector<Predicate>> inline_conditions_as_predicates(const NodePattern& node);

// The conjunction of the predicates, each in turn, with `rest` last; none when there is nothing.
std::optional<Predicate> conjunction(std::vector<Predicate> predicates, std::optional<Predicate> rest);

}  // namespace tessel::graph::languages::cypher::planner
