/*
 * Prepares a hop of a pattern once and then expands it from a given start node. make_hop_spec
 * resolves types, directions, properties and the relationship filter into a HopSpec; expand_hop
 * walks the start's relationships and runs each through the spec's tests, handing variable-length
 * elements to expand_var_length. The spec points at the pattern's relationship and target elements
 * instead of copying them, so both must outlive it. An empty result means no match, whereas a
 * failure carries an error.
 */
#include "graph/languages/cypher/pattern/hop_expansion.hpp"

#include <algorithm>

#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/condition_match.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

using storage::Direction;
using storage::InternedKey;

Outcome<HopSpec> make_hop_spec(const PatternMatcher& m, const EdgePattern& edge, const HopEnds& ends,
                               const RelEdgeFilter* filter, std::span<const PlacedCondition> target_moved) {
  HopSpec spec;
  const NodePattern& target = ends.target();
  // The filter judges one relationship between a near and a far node, which a path of several hops
  // does not have, so the combination is refused as an internal fault.
  if (filter != nullptr) {
    if (edge.var_length)
      return executor::fail("internal error: a relationship filter on a variable-length relationship element");
    spec.edge_filter =
        EdgeFilterTest::compile(filter->predicate, hop_peer_side(*filter, ends.before, ends.after, ends.reaches_after));
  }
  spec.edge = &edge;
  spec.target = &target;
  spec.target_alternatives = resolve_alternatives(m.graph(), target);
  // A list of types wins over a single type. An empty list still clears any_type, so such an
  // element matches no relationship.
  if (edge.connection_types) {
    spec.any_type = false;
    for (const std::string& name : *edge.connection_types) spec.types.push_back(InternedKey::from_name(name));
  } else if (edge.connection_type) {
    spec.any_type = false;
    spec.types.push_back(InternedKey::from_name(*edge.connection_type));
  }
  switch (edge.direction) {
    case EdgeDirection::Outgoing: spec.directions = {Direction::Outgoing}; break;
    case EdgeDirection::Incoming: spec.directions = {Direction::Incoming}; break;
    case EdgeDirection::Both: spec.directions = {Direction::Outgoing, Direction::Incoming}; break;
  }
  if (edge.properties && !edge.properties->empty()) {
    auto resolved = resolve_properties(m, edge.properties, {});
    if (!resolved) return executor::fail(std::move(resolved.error()));
    spec.edge_properties = std::move(*resolved);
  }
  // Conditions moved to the target are reason enough to resolve, even when the element has no
  // properties of its own. With neither, target_properties stays unset and hop_target_accepts
  // skips the property test.
  if ((target.properties && !target.properties->empty()) || !target_moved.empty()) {
    auto resolved = resolve_properties(m, target.properties, target_moved);
    if (!resolved) return executor::fail(std::move(resolved.error()));
    spec.target_properties = std::move(*resolved);
  }
  return spec;
}

// Lets an expansion end before it touches storage when the graph has none of the named types. One
// existing type is enough.
bool hop_types_exist(const PatternMatcher& m, const HopSpec& spec) {
  if (spec.any_type) return true;
  const EdgePattern& edge = *spec.edge;
  if (edge.connection_types) {
    return std::any_of(edge.connection_types->begin(), edge.connection_types->end(),
                       [&](const std::string& name) {
                         return dir_graph::graph_has_connection_type(m.graph(), name);
                       });
  }
  // Safe to dereference because any_type is false and there is no list, which make_hop_spec leaves
  // only when a single type is given.
  return dir_graph::graph_has_connection_type(m.graph(), *edge.connection_type);
}

std::optional<InternedKey> single_hop_type(const HopSpec& spec) {
  // The storage walk takes one type at most. With two or more it runs over all types, and
  // hop_edge_accepts sorts them out.
  return (!spec.any_type && spec.types.size() == 1) ? std::optional<InternedKey>(spec.types.front()) : std::nullopt;
}

bool hop_target_accepts(const PatternMatcher& m, const HopSpec& spec, NodeIndex node) {
  // The skip flag drops the label test alone; property conditions are still tested.
  if (!spec.skip_target_type_check &&
      !node_has_pattern_labels(m.graph(), node, *spec.target, spec.target_alternatives.get()))
    return false;
  return !spec.target_properties || node_matches_resolved(m, node, *spec.target_properties);
}

bool hop_edge_accepts(const PatternMatcher& m, const HopSpec& spec, InternedKey type, EdgeIndex edge) {
  if (!spec.any_type && std::find(spec.types.begin(), spec.types.end(), type) == spec.types.end()) return false;
  if (!spec.edge_properties) return true;
  if (spec.edge_properties->never) return false;
  for (const auto& [name, condition] : spec.edge_properties->conditions) {
    const auto stored = storage::storage_edge_property(graph_backend(m.graph()), edge, InternedKey::from_name(name));
    // A property the relationship lacks is tested as null, so it passes only a null-or condition.
    if (!property_value_matches(stored ? *stored : datatypes::Value(), condition)) return false;
  }
  return true;
}

Outcome<std::vector<HopMatch>> expand_hop(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                          std::optional<NodeIndex> bound, std::optional<std::uint64_t> budget) {
  // No filter is lost on this route, since make_hop_spec refuses one on a variable-length element.
  if (spec.edge->var_length) return expand_var_length(m, spec, start, bound, budget);
  std::vector<HopMatch> out;
  if (!hop_types_exist(m, spec)) return out;
  const std::optional<InternedKey> pushed = single_hop_type(spec);
  const bool both = spec.directions.size() == 2;
  for (const Direction direction : spec.directions) {
    // Held here rather than on the heap: each step reads the walk's fields from this frame.
    storage::NodeEdges edges = storage::storage_node_edges_typed(graph_backend(m.graph()), start, direction, pushed);
    while (true) {
      // Between two relationships the walk holds node and edge numbers alone: the record of the last one
      // is read no more, and a node with many relationships need not hold all their records.
      if (m.release != nullptr) m.release->at_release_point();
      const auto edge = edges.next();
      if (!edge) break;
      // A self-loop shows on both chains of an undirected walk; it is reported once, going out.
      if (both && direction == Direction::Incoming && edge->source == start && edge->target == start) continue;
      if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
      const NodeIndex far = edge->peer(direction);
      // When the far node is already fixed, a comparison of two indexes spares the filter and
      // target tests for every other neighbour.
      if (bound && far != *bound) continue;
      if (spec.edge_filter && !spec.edge_filter->admits(m.graph(), *edge, start, far)) continue;
      if (!hop_target_accepts(m, spec, far)) continue;
      // Asked last, only for relationships that passed all of the pattern's own tests. The
      // matcher's ex must be set by now.
      if (!statement_admits_hop(*m.ex, *edge)) continue;
      // The ends are stored in walk order: a relationship from 3 to 7 expanded from 7 is reported
      // with start 7 and far 3.
      out.push_back(HopMatch{far, HopRelationship{edge->connection_type, start, far, edge->index}});
      // Only accepted matches count towards the budget: with a budget of 3 the walk stops at the
      // third match, leaving later relationships and any second direction unread.
      if (budget && out.size() >= *budget) return out;
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
