#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/edge_filter.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

// One relationship element of a pattern walked from one node: which nodes it reaches so that the node
// element after it fits too, and through which relationships. Single hops are answered here; variable-length
// elements enumerate every path that uses no relationship twice (var_length.cpp).
namespace tessel::graph::languages::cypher::pattern {

// A single-hop relationship in the order it was travelled: `from` is the node the hop started at, even when
// the stored relationship points the other way.
struct HopRelationship {
  storage::InternedKey type;
  NodeIndex from = 0;
  NodeIndex to = 0;
  EdgeIndex edge = 0;
};

struct PathHop {
  EdgeIndex edge = 0;
  NodeIndex node = 0;  // the node the step reached
};

struct VarLengthPath {
  std::vector<PathHop> steps;
  NodeIndex start = 0;
  NodeIndex end = 0;
};

struct HopMatch {
  NodeIndex node = 0;
  std::variant<HopRelationship, VarLengthPath> binding;
};

// What one relationship element and the node element after it need, computed once per matcher call.
struct HopSpec {
  const EdgePattern* edge = nullptr;
  const NodePattern* target = nullptr;
  // Empty with `any_type` set: every type passes. Empty without it: no type can pass.
  std::vector<storage::InternedKey> types;
  bool any_type = true;
  std::vector<storage::Direction> directions;
  std::optional<ResolvedProperties> edge_properties;
  std::optional<ResolvedProperties> target_properties;
  std::shared_ptr<const ResolvedAlternatives> target_alternatives;
  // The planner's relationship filter of the element; only single hops carry one, and `expand_hop` tests it.
  std::optional<EdgeFilterTest> edge_filter;
  // The planner found that every relationship of the hop's types reaches a node with the target's label: the
  // label test is left out. Only a walk in the pattern's direction sets it.
  bool skip_target_type_check = false;
  // Unset where the planner found that the hop's matches need no path info (`MatchHints::no_path_info`): a
  // variable-length hop may then be walked as a distance frontier.
  bool needs_path_info = true;
};

// The node elements on either side of a relationship element, in the pattern's order, and which of them the
// hop reaches: a walk from the pattern's last node crosses the relationship towards `before`.
struct HopEnds {
  const NodePattern& before;
  const NodePattern& after;
  bool reaches_after = true;

  const NodePattern& target() const { return reaches_after ? after : before; }
};

// The types, directions and resolved property conditions of one hop, with `filter`, the planner's relationship
// filter of the element, when it has one, and `target_moved`, the conditions the planner moved into the node
// the hop reaches (`PatternHints::conditions_of`); fails when a property condition fails to evaluate, and when
// a variable-length element is given a filter (nothing walks one with it). The directions are those of the
// pattern's order; a walk against it turns them itself.
Outcome<HopSpec> make_hop_spec(const PatternMatcher& m, const EdgePattern& edge, const HopEnds& ends,
                               const RelEdgeFilter* filter, std::span<const PlacedCondition> target_moved);

// Whether any of the element's types exists in the graph (a misspelt type costs one lookup, no adjacency).
bool hop_types_exist(const PatternMatcher& m, const HopSpec& spec);

// The one relationship type the adjacency read can be narrowed to, or none when the hop takes several or any.
std::optional<storage::InternedKey> single_hop_type(const HopSpec& spec);

// Whether the node passes the node element's labels and properties.
bool hop_target_accepts(const PatternMatcher& m, const HopSpec& spec, NodeIndex node);

// Whether the relationship passes the element's types and properties.
bool hop_edge_accepts(const PatternMatcher& m, const HopSpec& spec, storage::InternedKey type, EdgeIndex edge);

// The hop matches from `start` in storage order. `bound` restricts the node reached; `budget` stops the list
// once it holds that many matches.
Outcome<std::vector<HopMatch>> expand_hop(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                          std::optional<NodeIndex> bound, std::optional<std::uint64_t> budget);

// Every relationship-unique path of the variable-length element from `start` with between min and max hops
// whose end passes the node element, shorter paths first. Tests the deadline and the size of its queue.
Outcome<std::vector<HopMatch>> expand_var_length(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                                 std::optional<NodeIndex> bound, std::optional<std::uint64_t> budget);

}  // namespace tessel::graph::languages::cypher::pattern
