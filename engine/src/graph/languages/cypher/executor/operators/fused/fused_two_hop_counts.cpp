#include "graph/languages/cypher/executor/operators/fused/fused_two_hop_counts.hpp"

#include <limits>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/row_filter.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using storage::Direction;

namespace {

constexpr std::string_view kTwoHopCountWorkLabel = "fused two-hop count";

// The walk tests no property that names a row variable, so every walk reads the same empty row.
const executor::ResultRow& no_row() {
  static const executor::ResultRow empty;
  return empty;
}

Direction turned(Direction direction) {
  return direction == Direction::Outgoing ? Direction::Incoming : Direction::Outgoing;
}

// Relationships of a single type are asked of the adjacency by that type where the storage can select them;
// every relationship walked is still tested against the hop's types.
std::optional<storage::InternedKey> type_hint(const pattern::HopSpec& spec) {
  if (spec.any_type || spec.types.size() != 1) return std::nullopt;
  return spec.types.front();
}

bool directed_single_hop(const EdgePattern* edge) {
  return edge != nullptr && !edge->var_length && edge->direction != EdgeDirection::Both;
}

}  // namespace

Outcome<std::optional<TwoHopWalk>> TwoHopWalk::open(const executor::CypherExecutor& ex,
                                                    std::span<const PatternElement> elements, PatternHints hints,
                                                    bool anchor_is_last) {
  if (elements.size() != 5) return std::nullopt;
  const auto* a = std::get_if<NodePattern>(&elements[0].v);
  const auto* r1 = std::get_if<EdgePattern>(&elements[1].v);
  const auto* b = std::get_if<NodePattern>(&elements[2].v);
  const auto* r2 = std::get_if<EdgePattern>(&elements[3].v);
  const auto* c = std::get_if<NodePattern>(&elements[4].v);
  if (a == nullptr || b == nullptr || c == nullptr || !directed_single_hop(r1) || !directed_single_hop(r2))
    return std::nullopt;
  TwoHopWalk walk;
  walk.matcher_ = pattern::matcher_for_row(ex, no_row(), kTwoHopCountWorkLabel);
  const bool forward = !anchor_is_last;
  const RelEdgeFilter* r1_filter = hints.edge_filter(1);
  const RelEdgeFilter* r2_filter = hints.edge_filter(3);
  auto first = pattern::make_hop_spec(walk.matcher_, forward ? *r1 : *r2,
                                      forward ? pattern::HopEnds{*a, *b, true} : pattern::HopEnds{*b, *c, false},
                                      forward ? r1_filter : r2_filter, hints.conditions_of(2));
  if (!first) return executor::fail(std::move(first.error()));
  auto second = pattern::make_hop_spec(walk.matcher_, forward ? *r2 : *r1,
                                       forward ? pattern::HopEnds{*b, *c, true} : pattern::HopEnds{*a, *b, false},
                                       forward ? r2_filter : r1_filter, hints.conditions_of(forward ? 4 : 0));
  if (!second) return executor::fail(std::move(second.error()));
  walk.first_ = std::move(*first);
  walk.second_ = std::move(*second);
  // Walked from C, each relationship is met from its other end.
  if (anchor_is_last) {
    walk.first_.directions.front() = turned(walk.first_.directions.front());
    walk.second_.directions.front() = turned(walk.second_.directions.front());
  }
  return walk;
}

Outcome<std::uint64_t> TwoHopWalk::count(NodeIndex anchor) const {
  const pattern::PatternMatcher& m = matcher_;
  if (!pattern::hop_types_exist(m, first_) || !pattern::hop_types_exist(m, second_)) return 0;
  const storage::GraphBackend& backend = graph_backend(m.graph());
  const Direction near_direction = first_.directions.front();
  const Direction far_direction = second_.directions.front();
  const std::optional<storage::InternedKey> near_type = type_hint(first_);
  const std::optional<storage::InternedKey> far_type = type_hint(second_);
  // Under a valid-time row filter each relationship is admitted with its ends, as the matcher admits a hop.
  const pattern::RowFilter* filter = m.ex->valid_time->filter();
  const auto admitted = [&](const storage::EdgeReference& edge) {
    return filter == nullptr ||
           pattern::admits_hop(*filter, m.graph(), edge.index, edge.connection_type, edge.source, edge.target);
  };
  std::uint64_t paths = 0;
  // One counter over the relationships of both hops; it stops at its maximum rather than wrap to a check point.
  std::uint64_t visited = 0;
  const auto step = [&]() -> executor::Status {
    auto ok = executor::check_deadline_periodic(*m.ex, visited);
    if (visited != std::numeric_limits<std::uint64_t>::max()) ++visited;
    return ok;
  };
  // Without an edge filter the walk reads each relationship's type and ends alone, which the topology holds.
  const auto edges_of = [&](NodeIndex node, Direction direction, std::optional<storage::InternedKey> type) {
    return first_.edge_filter || second_.edge_filter
               ? storage::storage_node_edges_with_type_hint(backend, node, direction, type)
               : storage::storage_node_edge_ends(backend, node, direction, type);
  };
  storage::NodeEdges near = edges_of(anchor, near_direction, near_type);
  while (const auto first = near.next()) {
    if (auto ok = step(); !ok) return executor::fail(std::move(ok.error()));
    if (!pattern::hop_edge_accepts(m, first_, first->connection_type, first->index)) continue;
    const NodeIndex middle = first->peer(near_direction);
    if (first_.edge_filter && !first_.edge_filter->admits(m.graph(), *first, anchor, middle)) continue;
    if (!pattern::hop_target_accepts(m, first_, middle)) continue;
    if (!admitted(*first)) continue;
    storage::NodeEdges far = edges_of(middle, far_direction, far_type);
    while (const auto second = far.next()) {
      if (auto ok = step(); !ok) return executor::fail(std::move(ok.error()));
      // A path uses each relationship once: a self-loop at the anchor cannot serve both hops.
      if (second->index == first->index) continue;
      if (!pattern::hop_edge_accepts(m, second_, second->connection_type, second->index)) continue;
      const NodeIndex end = second->peer(far_direction);
      if (second_.edge_filter && !second_.edge_filter->admits(m.graph(), *second, middle, end)) continue;
      if (pattern::hop_target_accepts(m, second_, end) && admitted(*second)) ++paths;
    }
  }
  return paths;
}

Outcome<std::uint64_t> count_two_hop_paths_from_node(const executor::CypherExecutor& ex,
                                                     std::span<const PatternElement> elements, PatternHints hints,
                                                     NodeIndex anchor, bool anchor_is_last) {
  auto walk = TwoHopWalk::open(ex, elements, hints, anchor_is_last);
  if (!walk) return executor::fail(std::move(walk.error()));
  if (!*walk) return 0;
  return (*walk)->count(anchor);
}

}  // namespace tessel::graph::languages::cypher::statement
