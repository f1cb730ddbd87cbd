#include "graph/languages/cypher/executor/operators/fused/fused_anchor_counts.hpp"

#include <algorithm>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::Status;

namespace {

bool empty_properties(const std::optional<PropertyMatchers>& properties) { return !properties || properties->empty(); }

// One relationship of one type (or any type) in one direction, without a relationship filter, to a node that
// only a label may narrow: the matches from the anchor are exactly its incident relationships that pass the
// type and peer-label test.
bool counts_by_adjacency(const dir_graph::DirGraph& graph, const Pattern& pattern, PatternHints hints,
                         bool distinct) {
  if (distinct || pattern.elements.size() != 3 || hints.edge_filter(1) != nullptr) return false;
  const auto* edge = std::get_if<EdgePattern>(&pattern.elements[1].v);
  const auto* far = std::get_if<NodePattern>(&pattern.elements[2].v);
  if (edge == nullptr || far == nullptr) return false;
  // A label the graph also hands out as a secondary label is carried by nodes of other types as well.
  if (far->node_type && graph_has_secondary_labels(graph) &&
      graph_secondary_labels(graph).contains(storage::InternedKey::from_name(*far->node_type)))
    return false;
  return !edge->var_length && empty_properties(edge->properties) && !edge->connection_types &&
         edge->type_params.empty() && edge->direction != EdgeDirection::Both && far->extra_labels.empty() &&
         !far->alt_labels && empty_properties(far->properties) && far->label_params.empty();
}

}  // namespace

Outcome<AnchorCounter> AnchorCounter::open(const executor::CypherExecutor& ex, const Pattern& pattern,
                                           PatternHints hints, std::string anchor, std::optional<std::string> far,
                                           bool distinct, std::uint64_t expected_anchors) {
  AnchorCounter counter;
  counter.ex_ = &ex;
  counter.pattern_ = &pattern;
  counter.hints_ = hints;
  counter.anchor_ = std::move(anchor);
  counter.counts_far_ = far.has_value();
  if (far) counter.far_slot_ = MatchNames(pattern).slot_of(*far);
  counter.distinct_ = distinct;
  // The stored counts and count tables know nothing of validity: under a row filter the two-hop walk or the
  // matcher counts, testing each relationship and node it reaches.
  if (ex.valid_time->filter() != nullptr || !counts_by_adjacency(*ex.graph, pattern, hints, distinct)) {
    if (distinct) return counter;
    auto walk = TwoHopWalk::open(ex, pattern.elements, hints, false);
    if (!walk) return executor::fail(std::move(walk.error()));
    counter.two_hop_ = std::move(*walk);
    return counter;
  }
  const auto& edge = std::get<EdgePattern>(pattern.elements[1].v);
  const auto& far_node = std::get<NodePattern>(pattern.elements[2].v);
  counter.direction_ =
      edge.direction == EdgeDirection::Outgoing ? storage::Direction::Outgoing : storage::Direction::Incoming;
  if (edge.connection_type) counter.filter_.connection_type = storage::InternedKey::from_name(*edge.connection_type);
  if (far_node.node_type) counter.filter_.peer_type = storage::InternedKey::from_name(*far_node.node_type);
  // The shared table counts every relationship of the type per node (only those whose far node is of the
  // pattern's label, when it names one) in one pass over the relationships and is kept by the storage; it pays
  // when the anchors are many next to the relationships.
  const std::uint64_t relationships = storage::storage_edge_count(graph_backend(*ex.graph));
  if (!counter.filter_.connection_type || expected_anchors > UINT64_MAX / storage::kEdgesPerAnchorOfACountArray ||
      expected_anchors * storage::kEdgesPerAnchorOfACountArray < relationships)
    return counter;
  // Counted from the anchor's side: a table by target holds what comes in, one by source what goes out.
  const storage::Direction table_direction = *counter.direction_ == storage::Direction::Incoming
                                                 ? storage::Direction::Outgoing
                                                 : storage::Direction::Incoming;
  auto table = storage::storage_peer_counts(graph_backend(*ex.graph), *counter.filter_.connection_type, table_direction,
                                            ex.deadline.deadline, counter.filter_.peer_type);
  if (!table) return executor::fail(std::string(executor::kQueryTimedOutText));
  counter.table_ = std::move(*table);
  return counter;
}

Outcome<std::uint64_t> AnchorCounter::count(NodeIndex anchor, const executor::RecordRelease* release) const {
  if (table_) {
    return table_->count(anchor);
  }
  if (direction_) {
    auto n = storage::storage_count_incident_edges(graph_backend(*ex_->graph), anchor, *direction_, filter_,
                                                   ex_->deadline.deadline);
    if (!n) return executor::fail(std::string(executor::kQueryTimedOutText));
    return *n;
  }
  if (two_hop_) return two_hop_->count(anchor);
  const executor::ResultRow empty;
  pattern::PatternMatcher m = pattern::matcher_for_row(*ex_, empty, "fused MATCH aggregate");
  m.release = release;
  m.pattern_hints = hints_;
  m.bound_nodes.emplace_back(anchor_, anchor);
  auto matches = pattern::find_pattern_matches(m, *pattern_);
  if (!matches) return executor::fail(std::move(matches.error()));
  if (!distinct_ || !counts_far_) return matches->size();
  hashing::FlatHashSet<NodeIndex> seen;
  if (!far_slot_) return seen.size();
  for (const pattern::PatternMatch& match : *matches) {
    const pattern::MatchValue* bound = match.find(*far_slot_);
    if (bound == nullptr) continue;
    if (const auto* node = std::get_if<NodeIndex>(bound)) seen.insert(*node);
  }
  return seen.size();
}

namespace {

// More anchors than this are counted on the query pool; fewer are not worth handing out.
constexpr std::size_t kParallelAnchorThreshold = 4095;

// One anchor of a parallel count. Every anchor is a check point: one anchor can cost a whole pattern match.
bool fused_match_parallel_chunk(parallel::RegionState& state, const AnchorCounter& counter, NodeIndex anchor,
                                std::uint64_t& count) {
  if (parallel::region_item_guard(state, true, executor::kQueryTimedOutText)) return false;
  auto n = counter.count(anchor);
  if (!n) {
    parallel::region_record_error(state, std::move(n.error()));
    return false;
  }
  count = *n;
  return true;
}

}  // namespace

Status AnchorCounter::count_range(std::span<const NodeIndex> anchors, std::span<std::uint64_t> counts) const {
  // A table count is one load: handing anchors to workers would cost more than reading them here.
  if (table_) {
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      if (auto ok = executor::check_deadline_periodic(*ex_, i); !ok) return ok;
      counts[i] = table_->count(anchors[i]);
    }
    return {};
  }
  if (anchors.size() > kParallelAnchorThreshold) {
    // Each worker writes only its own anchors' slots, so the counts keep anchor order.
    parallel::RegionState state;
    state.deadline = ex_->deadline.deadline;
    state.cancel_flag = ex_->deadline.cancel_flag.get();
    parallel::run_region_items(ex_->query_pool, anchors.size(), [&](std::size_t i) {
      return fused_match_parallel_chunk(state, *this, anchors[i], counts[i]);
    });
    if (state.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(state));
    return {};
  }
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (auto ok = executor::check_deadline_periodic(*ex_, i); !ok) return ok;
    // Between two anchors the counter and its caller hold node numbers and counts alone.
    if (ex_->record_release != nullptr) ex_->record_release->at_release_point();
    auto n = count(anchors[i], ex_->record_release);
    if (!n) return executor::fail(std::move(n.error()));
    counts[i] = *n;
  }
  return {};
}

Status AnchorCounter::append_nonzero(std::span<const NodeIndex> anchors, std::vector<NodeIndex>& nodes,
                                     std::vector<std::uint64_t>& counts) const {
  if (table_) {
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      if (auto ok = executor::check_deadline_periodic(*ex_, i); !ok) return ok;
      const std::uint64_t n = table_->count(anchors[i]);
      if (n == 0) continue;
      nodes.push_back(anchors[i]);
      counts.push_back(n);
    }
    return {};
  }
  std::vector<std::uint64_t> all(anchors.size());
  if (auto ok = count_range(anchors, all); !ok) return ok;
  // Room for the anchors with matches is made once, and they are written in place.
  const std::size_t from = nodes.size();
  const auto matched =
      static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](std::uint64_t n) { return n != 0; }));
  nodes.resize(from + matched);
  counts.resize(from + matched);
  std::size_t at = from;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (all[i] == 0) continue;
    nodes[at] = anchors[i];
    counts[at] = all[i];
    ++at;
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::statement
