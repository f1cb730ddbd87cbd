#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
class DuplicateIdCollector;
}

// How many graph nodes a node pattern can match, from counts, indexes and cached statistics only (never a scan
// of nodes). The ordering passes compare these numbers to choose where matching starts; the maximum count marks
// a node that should never be a start (no label and no condition).
namespace tessel::graph::languages::cypher::planner {

// An id list is counted through the type's id index, built here when the graph holds none yet: a repeated id
// warns into `duplicate_ids` (standard error when none). `moved`: the conditions of the step's hints on the
// node element (`PatternHints::conditions_of`), counted with the node's own map.
std::uint64_t estimate_node_cardinality(const NodePattern& node, std::span<const PlacedCondition> moved,
                                        const dir_graph::DirGraph& graph,
                                        dir_graph::DuplicateIdCollector* duplicate_ids);

// 1 for a node whose variable an earlier clause bound; the estimate otherwise.
std::uint64_t node_start_cost(const NodePattern& node, std::span<const PlacedCondition> moved,
                              const dir_graph::DirGraph& graph, const std::set<std::string>& bound,
                              dir_graph::DuplicateIdCollector* duplicate_ids);

// A bound node, or one with an equality on its id or on a property an index of its label serves (the planner
// moves no equality into the step's hints: the node's own map holds them all).
bool is_selective_node(const NodePattern& node, const dir_graph::DirGraph& graph, const std::set<std::string>& bound);

// Counts never wrap: a product or sum past the maximum stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b);

}  // namespace tessel::graph::languages::cypher::planner
