#include "graph/languages/cypher/pattern/one_hop_count.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/peer_histogram_build.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/memory_slots.hpp"

namespace tessel::graph::languages::cypher::pattern {

using storage::Direction;
using storage::InternedKey;

namespace {

bool condition_reads_row(const PropertyMatcher& m) {
  return std::holds_alternative<matcher::EqualsVar>(m.v) || std::holds_alternative<matcher::EqualsNodeProp>(m.v) ||
         std::holds_alternative<matcher::EqualsExpr>(m.v);
}

bool has_properties(const std::optional<PropertyMatchers>& properties) { return properties && !properties->empty(); }

bool is_bare(const NodePattern& node) {
  return !node.node_type && node.extra_labels.empty() && !node.alt_labels && !has_properties(node.properties) &&
         node.label_params.empty();
}

// One endpoint's share of the eligibility test.
bool endpoint_fits(const NodePattern& node, const executor::ResultRow& row) {
  if (node.properties) {
    for (const auto& [key, condition] : *node.properties)
      if (condition_reads_row(condition)) return false;
  }
  if (!node.variable) return true;
  if (row.node(*node.variable)) return is_bare(node);
  return row.value(*node.variable) == nullptr && !row.edge(*node.variable) && !row.path(*node.variable);
}

struct OneHopShape {
  const NodePattern* first = nullptr;
  const EdgePattern* edge = nullptr;
  const NodePattern* last = nullptr;
};

std::optional<OneHopShape> one_hop_shape(std::span<const PatternElement> elements) {
  if (elements.size() != 3) return std::nullopt;
  OneHopShape shape;
  shape.first = std::get_if<NodePattern>(&elements[0].v);
  shape.edge = std::get_if<EdgePattern>(&elements[1].v);
  shape.last = std::get_if<NodePattern>(&elements[2].v);
  if (shape.first == nullptr || shape.edge == nullptr || shape.last == nullptr) return std::nullopt;
  // Parameterised labels and types are the general matcher's to resolve.
  if (shape.edge->var_length || has_properties(shape.edge->properties) || !shape.edge->type_params.empty() ||
      !shape.first->label_params.empty() || !shape.last->label_params.empty())
    return std::nullopt;
  return shape;
}

std::optional<executor::expression::BoundNode> bound_node(const executor::CypherExecutor& ex, const NodePattern& node,
                                                          const executor::ResultRow& row) {
  if (!node.variable) return std::nullopt;
  return executor::expression::bound_node_of(ex.identity_tracker, row, *node.variable);
}

// The walk directions seen from the anchor: a one-way pattern anchored at its last node is walked backwards.
std::vector<Direction> walk_directions(EdgeDirection direction, bool anchored_at_last) {
  switch (direction) {
    case EdgeDirection::Outgoing: return {anchored_at_last ? Direction::Incoming : Direction::Outgoing};
    case EdgeDirection::Incoming: return {anchored_at_last ? Direction::Outgoing : Direction::Incoming};
    case EdgeDirection::Both: break;
  }
  return {Direction::Outgoing, Direction::Incoming};
}

// The storage counts the relationships by direction, type and primary peer type without handing them out.
// That equals the walk only when nothing else narrows the peer: a label that is also a secondary label is
// carried by nodes of other types too.
bool storage_can_count(const dir_graph::DirGraph& graph, const NodePattern& peer, bool distinct) {
  if (distinct || !peer.extra_labels.empty() || peer.alt_labels || has_properties(peer.properties)) return false;
  return !(peer.node_type && graph_has_secondary_labels(graph) &&
           graph_secondary_labels(graph).contains(InternedKey::from_name(*peer.node_type)));
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

executor::Outcome<std::optional<std::uint64_t>> storage_count(const executor::CypherExecutor& ex,
                                                              const EdgePattern& edge, const NodePattern& peer,
                                                              NodeIndex anchor,
                                                              const std::vector<Direction>& directions) {
  std::vector<std::optional<InternedKey>> types;
  if (edge.connection_types) {
    for (const std::string& name : *edge.connection_types) types.emplace_back(InternedKey::from_name(name));
  } else if (edge.connection_type) {
    types.emplace_back(InternedKey::from_name(*edge.connection_type));
  } else {
    types.emplace_back(std::nullopt);
  }
  storage::IncidentEdgeFilter filter;
  if (peer.node_type) filter.peer_type = InternedKey::from_name(*peer.node_type);
  std::uint64_t total = 0;
  for (const Direction direction : directions) {
    // The second walk of an undirected pattern meets every self-loop again.
    filter.leave_out_self_loops = directions.size() == 2 && direction == Direction::Incoming;
    for (const auto& type : types) {
      filter.connection_type = type;
      auto n = storage::storage_count_incident_edges(graph_backend(*ex.graph), anchor, direction, filter,
                                                     ex.deadline.deadline);
      if (!n) return executor::fail(std::string(executor::kQueryTimedOutText));
      total = saturating_add(total, *n);
    }
  }
  return std::optional<std::uint64_t>(total);
}

// Without a row filter the clock is read rarely: a relationship costs a few loads here.
constexpr std::uint64_t kRelationshipsBetweenDeadlineChecks = std::uint64_t{1} << 20;

executor::Outcome<std::optional<std::uint64_t>> walk_count(const executor::CypherExecutor& ex, const EdgePattern& edge,
                                                           const HopEnds& ends, NodeIndex anchor,
                                                           const executor::ResultRow& row,
                                                           const std::vector<Direction>& directions, bool distinct) {
  PatternMatcher m;
  m.ex = &ex;
  m.row = &row;
  // A pattern counted in an expression is held by no MATCH step: the planner moved nothing into it.
  auto spec = make_hop_spec(m, edge, ends, nullptr, {});
  if (!spec) return executor::fail(std::move(spec.error()));
  spec->directions = directions;
  if (!hop_types_exist(m, *spec)) return std::optional<std::uint64_t>(0);
  const std::optional<InternedKey> typed =
      (!spec->any_type && spec->types.size() == 1) ? std::optional<InternedKey>(spec->types.front()) : std::nullopt;
  hashing::FlatHashSet<NodeIndex> peers;
  std::uint64_t count = 0;
  std::uint64_t seen = 0;
  for (const Direction direction : directions) {
    auto edges = storage::storage_node_edges_of_type(graph_backend(*ex.graph), anchor, direction, typed);
    while (const auto e = edges->next()) {
      if (seen++ % kRelationshipsBetweenDeadlineChecks == 0) {
        if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
      }
      if (!hop_edge_accepts(m, *spec, e->connection_type, e->index)) continue;
      if (!statement_admits_hop(ex, *e)) continue;
      const NodeIndex far = e->peer(direction);
      if (directions.size() == 2 && direction == Direction::Incoming && far == anchor) continue;
      if (distinct && peers.contains(far)) continue;
      if (!hop_target_accepts(m, *spec, far)) continue;
      if (distinct) peers.insert(far);
      else ++count;
    }
  }
  return std::optional<std::uint64_t>(distinct ? peers.size() : count);
}

// The one relationship type a pattern names, if it names exactly one.
std::optional<std::string> single_type(const EdgePattern& edge) {
  if (edge.connection_types) {
    if (edge.connection_types->size() != 1) return std::nullopt;
    return edge.connection_types->front();
  }
  return edge.connection_type;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The histograms that hold for the statement's rows: the graph's own when no valid-time filter narrows them,
// the mask's when the filter is the graph's cached mask and nothing else (a count under it depends on the
// mask alone); none when the filter tests rows one by one.
std::shared_ptr<features::temporal::PeerHistogramStore> histogram_store(const executor::CypherExecutor& ex) {
  const dir_graph::DirGraph& graph = *ex.graph;
  const RowFilter* filter = ex.valid_time->filter();
  if (filter == nullptr) return dir_graph::temporal_caches(graph).peer_histograms(dir_graph::graph_generation(graph));
  if (!filter->declared_mask || filter->range || !filter->node_guards.empty() ||
      !filter->edge_guard_groups.empty())
    return nullptr;
  return filter->declared_mask->peer_histograms;
}

// Whether one histogram can answer every row of the site: the count then depends on the anchor node alone.
// That holds on a graph that does not change under the statement and whose rows nothing but a mask narrows,
// for a peer judged by its labels only and a single relationship type; the histogram's key names exactly
// these.
std::optional<executor::PeerCountSetup> peer_histogram_setup(const executor::CypherExecutor& ex,
                                                             const EdgePattern& edge, const NodePattern& peer,
                                                             bool anchored_at_last) {
  const dir_graph::DirGraph& graph = *ex.graph;
  const storage::GraphBackend& backend = graph_backend(graph);
  if (ex.identity_tracker != nullptr) return std::nullopt;
  const storage::MemorySlots* slots = storage::storage_memory_slots(backend);
  if (slots == nullptr) return std::nullopt;
  if (has_properties(peer.properties) || !peer.label_params.empty()) return std::nullopt;
  if (slots->node_slot_count() > features::temporal::kPeerHistogramMaxNodes)
    return std::nullopt;
  const auto type = single_type(edge);
  if (!type) return std::nullopt;
  features::temporal::PeerHistogramKey key;
  if (peer.alt_labels) key.primary = sorted(*peer.alt_labels);
  else if (peer.node_type) key.primary = {*peer.node_type};
  key.further = sorted(peer.extra_labels);
  key.relationship_type = InternedKey::from_name(*type).value;
  // The walk's direction from the anchor: a one-way pattern anchored at its last node walks backwards.
  if (edge.direction == EdgeDirection::Both) key.direction = 2;
  else key.direction = (edge.direction == EdgeDirection::Outgoing) != anchored_at_last ? 0 : 1;
  const auto store = histogram_store(ex);
  if (!store) return std::nullopt;
  executor::PeerCountSetup setup;
  setup.slot = store->slot(key);
  setup.build_after_ns = dir_graph::temporal_caches(graph).peer_histogram_build_after_ns(storage::storage_edge_count(backend));
  return setup;
}

// The table answers a site whose count is the number of the anchor's relationships of one type in one
// direction: a peer judged by nothing, no valid-time filter (the caller counts by storage only then), and a
// graph that does not change under the statement, which only a read statement promises.
std::optional<executor::PeerCountSetup> disk_table_setup(const executor::CypherExecutor& ex, const EdgePattern& edge,
                                                         const NodePattern& peer,
                                                         const std::vector<Direction>& directions) {
  const storage::GraphBackend& backend = graph_backend(*ex.graph);
  if (!storage::storage_recounts_peer_arrays(backend) || ex.identity_tracker != nullptr) return std::nullopt;
  if (directions.size() != 1 || !is_bare(peer) || !single_type(edge)) return std::nullopt;
  const std::uint64_t relationships = storage::storage_edge_count(backend);
  executor::PeerCountSetup setup;
  setup.table = std::make_shared<executor::PeerCountTableSlot>(relationships / storage::kEdgesPerAnchorOfACountArray);
  return setup;
}

// The anchor's count from the site's table, once the site has counted enough anchors one by one to build it;
// none while it has not.
executor::Outcome<std::optional<std::uint64_t>> table_count(const executor::CypherExecutor& ex,
                                                            executor::PeerCountTableSlot& slot, const EdgePattern& edge,
                                                            Direction direction, NodeIndex anchor) {
  if (const storage::PeerCountArray* table = slot.table()) return std::optional<std::uint64_t>(table->count(anchor));
  if (!slot.counted_enough()) return std::optional<std::uint64_t>();
  // The table by target holds what comes in to a node, the one by source what goes out.
  const Direction by = direction == Direction::Incoming ? Direction::Outgoing : Direction::Incoming;
  auto built = slot.built([&] {
    return storage::storage_peer_counts(graph_backend(*ex.graph), InternedKey::from_name(*single_type(edge)), by,
                                        ex.deadline.deadline);
  });
  if (!built) return executor::fail(std::string(executor::kQueryTimedOutText));
  if (*built == nullptr) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>((*built)->count(anchor));
}

}  // namespace

bool pattern_anchored_in_row(std::span<const PatternElement> elements, const executor::ResultRow& row) {
  const auto shape = one_hop_shape(elements);
  if (!shape) return false;
  if (shape->edge->variable &&
      (row.edge(*shape->edge->variable) != nullptr || row.value(*shape->edge->variable) != nullptr))
    return false;
  return endpoint_fits(*shape->first, row) && endpoint_fits(*shape->last, row);
}

executor::Outcome<std::optional<std::uint64_t>> count_one_hop_for_row(const executor::CypherExecutor& ex,
                                                                      std::span<const PatternElement> elements,
                                                                      const executor::ResultRow& row, bool distinct) {
  const auto shape = one_hop_shape(elements);
  if (!shape || ex.graph == nullptr) return std::optional<std::uint64_t>();
  const auto first = bound_node(ex, *shape->first, row);
  const auto last = bound_node(ex, *shape->last, row);
  if (first.has_value() == last.has_value()) return std::optional<std::uint64_t>();
  const bool anchored_at_last = last.has_value();
  // A node the statement deleted has no relationships, whatever node holds its slot now.
  if (!(anchored_at_last ? last->live : first->live)) return std::optional<std::uint64_t>(0);
  const NodeIndex anchor = anchored_at_last ? last->node : first->node;
  const HopEnds ends{*shape->first, *shape->last, !anchored_at_last};
  const NodePattern& peer = ends.target();
  const std::vector<Direction> directions = walk_directions(shape->edge->direction, anchored_at_last);
  if (shape->edge->connection_types && shape->edge->connection_types->empty()) return std::optional<std::uint64_t>(0);
  // The storage's counts know nothing of validity: under a row filter every relationship is walked and tested.
  const bool by_storage =
      ex.valid_time->filter() == nullptr && storage_can_count(*ex.graph, peer, distinct);
  const auto count_from = [&](NodeIndex node) {
    return by_storage ? storage_count(ex, *shape->edge, peer, node, directions)
                      : walk_count(ex, *shape->edge, ends, node, row, directions, distinct);
  };
  if (distinct) return count_from(anchor);
  const auto setup = ex.peer_count_setups->find_or_run(elements.data(), anchored_at_last, [&] {
    if (by_storage) {
      if (auto table = disk_table_setup(ex, *shape->edge, peer, directions)) return table;
    }
    return peer_histogram_setup(ex, *shape->edge, peer, anchored_at_last);
  });
  if (!setup) return count_from(anchor);
  if (setup->table) {
    auto counted = table_count(ex, *setup->table, *shape->edge, directions.front(), anchor);
    if (!counted || *counted) return counted;
    return count_from(anchor);
  }
  features::temporal::PeerHistogramSlot& slot = *setup->slot;
  auto histogram = slot.histogram();
  if (!histogram && slot.spent_ns() < setup->build_after_ns) {
    const auto started = std::chrono::steady_clock::now();
    auto counted = count_from(anchor);
    const auto spent = std::chrono::steady_clock::now() - started;
    slot.add_spent_ns(static_cast<std::uint64_t>(
        std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(), 1)));
    return counted;
  }
  if (!histogram) {
    // Counting node by node has cost enough: one pass answers every node from now on.
    const dir_graph::DirGraph& graph = *ex.graph;
    const storage::MemorySlots* memory_slots = storage::storage_memory_slots(graph_backend(graph));
    if (memory_slots == nullptr) error::raise_internal_fault("a peer histogram was set up over storage without memory slots");
    const std::size_t slots = memory_slots->node_slot_count();
    auto& caches = dir_graph::temporal_caches(graph);
    if (!caches.admit_peer_histogram(dir_graph::graph_generation(graph), 4 * static_cast<std::uint64_t>(slots),
                                     features::temporal::temporal_index_cap()))
      return count_from(anchor);
    PatternMatcher m;
    m.ex = &ex;
    m.row = &row;
    auto spec = make_hop_spec(m, *shape->edge, ends, nullptr, {});
    if (!spec) return executor::fail(std::move(spec.error()));
    spec->directions = directions;
    auto counts = build_peer_histogram(m, *spec, InternedKey::from_name(*single_type(*shape->edge)));
    if (!counts) return executor::fail(std::move(counts.error()));
    histogram = slot.install(std::move(*counts));
  }
  return std::optional<std::uint64_t>(anchor < histogram->size() ? (*histogram)[anchor] : 0);
}

}  // namespace tessel::graph::languages::cypher::pattern
