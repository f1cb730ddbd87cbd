#include "graph/languages/cypher/pattern/pattern_matcher.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/parallel/chunked_region.hpp"
#include "graph/parallel/region_state.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace {

bool walk_uses_edge(const PatternMatch& partial, EdgeIndex edge) {
  for (const PathHop& hop : partial.walk)
    if (hop.edge == edge) return true;
  return false;
}

bool hop_reuses_relationship(const PatternMatch& partial, const HopMatch& hop) {
  if (const auto* rel = std::get_if<HopRelationship>(&hop.binding)) return walk_uses_edge(partial, rel->edge);
  for (const PathHop& step : std::get<VarLengthPath>(hop.binding).steps)
    if (walk_uses_edge(partial, step.edge)) return true;
  return false;
}

// The relationship an earlier clause bound the hop's variable to: the hop may only take that one. A variable
// bound to something else (a path, a value) is left to the caller.
std::optional<EdgeIndex> bound_edge_of_variable(const PatternMatcher& m, const EdgePattern& edge) {
  if (!edge.variable || edge.var_length || m.row == nullptr) return std::nullopt;
  if (const executor::EdgeBinding* bound = m.row->edge(*edge.variable)) return bound->edge;
  return std::nullopt;
}

bool hop_takes_other_relationship(const HopMatch& hop, std::optional<EdgeIndex> bound) {
  if (!bound) return false;
  const auto* rel = std::get_if<HopRelationship>(&hop.binding);
  return rel == nullptr || rel->edge != *bound;
}

// The node a variable already stands for: in the caller's bound nodes first (`caller_bound`, looked up once
// for the hop), then in the partial match under the variable's slot.
std::optional<NodeIndex> bound_node_of_variable(std::optional<NodeIndex> caller_bound, const PatternMatch& partial,
                                                MatchSlot slot) {
  if (caller_bound) return caller_bound;
  if (const MatchValue* v = partial.find(slot)) {
    if (const auto* node = std::get_if<NodeIndex>(v)) return *node;
  }
  return std::nullopt;
}

void bind_slot(PatternMatch& match, MatchSlot slot, MatchValue value) {
  for (auto& [s, v] : match.bindings) {
    if (s == slot) {
      v = std::move(value);
      return;
    }
  }
  match.bindings.emplace_back(slot, std::move(value));
}

MatchValue match_value(std::variant<HopRelationship, VarLengthPath>&& binding) {
  return std::visit([](auto&& v) { return MatchValue(std::move(v)); }, std::move(binding));
}

}  // namespace

std::uint64_t estimated_match_bytes(const PatternMatch& match) {
  std::uint64_t total = sizeof(PatternMatch) + 16;
  total += match.bindings.capacity() * sizeof(match.bindings.front()) + 16;
  for (const auto& [slot, value] : match.bindings) {
    if (const auto* path = std::get_if<VarLengthPath>(&value)) total += path->steps.capacity() * sizeof(PathHop) + 16;
  }
  total += match.walk.capacity() * sizeof(PathHop) + 16;
  return total;
}

namespace {

// The slots a hop binds under: its relationship's (its variable's, or its own when only its path is kept)
// and its far node's; looked up once for the hop, not for each match.
struct HopSlots {
  MatchSlot edge = 0;
  MatchSlot node = 0;
};

PatternMatch extend_partial_match(const PatternMatch& partial, const HopSpec& spec, const NodePattern& node,
                                  HopSlots slots, HopMatch hop) {
  const EdgePattern& edge = *spec.edge;
  PatternMatch next = partial;
  if (const auto* rel = std::get_if<HopRelationship>(&hop.binding)) {
    next.walk.push_back(PathHop{rel->edge, rel->to});
  } else {
    for (const PathHop& step : std::get<VarLengthPath>(hop.binding).steps) next.walk.push_back(step);
  }
  if (edge.variable || (edge.var_length && spec.needs_path_info))
    bind_slot(next, slots.edge, match_value(std::move(hop.binding)));
  if (node.variable) bind_slot(next, slots.node, hop.node);
  return next;
}

}  // namespace

Outcome<std::vector<NodeIndex>> pattern_start_candidates(const PatternMatcher& m, const Pattern& pattern) {
  if (pattern.elements.empty()) return std::vector<NodeIndex>{};
  const auto* first = std::get_if<NodePattern>(&pattern.elements.front().v);
  if (first == nullptr) return executor::fail(std::string(kPatternStartError));
  return find_matching_nodes(m, *first, m.pattern_hints.conditions_of(0));
}

Outcome<std::vector<PatternMatch>> find_pattern_matches(const PatternMatcher& m, const Pattern& pattern) {
  auto candidates = pattern_start_candidates(m, pattern);
  if (!candidates) return executor::fail(std::move(candidates.error()));
  return match_from_candidates(m, pattern, *candidates);
}

namespace {

PatternMatch seed_match(const NodePattern& first, NodeIndex node) {
  PatternMatch seed;
  seed.start = node;
  if (first.variable) seed.bindings.emplace_back(MatchSlot{0}, node);
  return seed;
}

// The matches that extend each of `partials` by the edge at element `i` and the node after it, in the order of
// the partial matches they extend, each charged to `held` as it is made; `bytes` is what they were charged.
// The extension stops after the partial match that brings them to `stop`; `consumed` counts those extended.
Outcome<std::vector<PatternMatch>> extend_by_hop(const PatternMatcher& m, const Pattern& pattern, std::size_t i,
                                                 std::span<const PatternMatch> partials, HeldBytes& held,
                                                 const HopStop& stop, std::uint64_t& bytes, std::size_t& consumed) {
  const auto& elements = pattern.elements;
  if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
  const auto* edge = std::get_if<EdgePattern>(&elements[i].v);
  if (edge == nullptr) return executor::fail(std::string(kExpectedEdgeError));
  if (i + 1 >= elements.size()) return executor::fail(std::string(kEdgeNeedsNodeError));
  const auto* before = std::get_if<NodePattern>(&elements[i - 1].v);
  const auto* node = std::get_if<NodePattern>(&elements[i + 1].v);
  if (before == nullptr || node == nullptr) return executor::fail(std::string(kExpectedNodeError));
  auto spec = make_hop_spec(m, *edge, HopEnds{*before, *node}, m.pattern_hints.edge_filter(i),
                            m.pattern_hints.conditions_of(i + 1));
  if (!spec) return executor::fail(std::move(spec.error()));
  spec->skip_target_type_check = m.pattern_hints.skips_target_check(i);
  spec->needs_path_info = m.pattern_hints.needs_path_info(i);
  const std::optional<EdgeIndex> bound_edge = bound_edge_of_variable(m, *edge);
  const HopSlots slots = m.element_slots.empty()
                             ? HopSlots{match_slot(pattern, i), match_slot(pattern, i + 1)}
                             : HopSlots{m.element_slots[i], m.element_slots[i + 1]};
  const std::optional<NodeIndex> caller_bound = node->variable ? m.bound_node(*node->variable) : std::nullopt;

  std::vector<PatternMatch> next;
  next.reserve(partials.size());
  std::uint64_t produced = 0;
  bytes = 0;
  consumed = 0;
  for (const PatternMatch& partial : partials) {
    if (next.size() >= stop.matches || bytes >= stop.bytes) break;
    ++consumed;
    // The partial matches, this hop's and the next's, hold node and edge numbers alone.
    if (m.release != nullptr) m.release->at_release_point();
    const NodeIndex from = partial.walk.empty() ? partial.start : partial.walk.back().node;
    const auto bound = node->variable ? bound_node_of_variable(caller_bound, partial, slots.node) : std::nullopt;
    auto hops = expand_hop(m, *spec, from, bound, std::nullopt);
    if (!hops) return executor::fail(std::move(hops.error()));
    for (HopMatch& hop : *hops) {
      // The planner leaves out the path info only where no other element of the pattern can take the
      // same relationship (their types are apart), so the trail need not be searched.
      if (spec->needs_path_info && hop_reuses_relationship(partial, hop)) continue;
      if (hop_takes_other_relationship(hop, bound_edge)) continue;
      if ((++produced & 1023) == 0) {
        if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = check_expansion_size(m, next.size()); !ok) return executor::fail(std::move(ok.error()));
      }
      next.push_back(extend_partial_match(partial, *spec, *node, slots, std::move(hop)));
      const std::uint64_t added = estimated_match_bytes(next.back());
      bytes += added;
      if (auto ok = held.charge(m, added); !ok) return executor::fail(std::move(ok.error()));
    }
  }
  if (auto ok = check_expansion_size(m, next.size()); !ok) return executor::fail(std::move(ok.error()));
  return next;
}

// Grows the partial matches hop by hop, breadth first: each hop's matches keep the order of the partial
// matches they extend, so the matches come out grouped by start in start order.
Outcome<std::vector<PatternMatch>> expand_partials(const PatternMatcher& m, const Pattern& pattern,
                                                   std::vector<PatternMatch> partials) {
  // Charged while this call holds them; the caller charges the matches it keeps itself.
  HeldBytes held(m);
  std::uint64_t partials_bytes = 0;
  for (std::size_t i = 1; i < pattern.elements.size(); i += 2) {
    // The new matches stay charged while the next hop expands from them; the previous hop's are given back
    // once the new list replaces them.
    std::uint64_t bytes = 0;
    std::size_t consumed = 0;
    auto next = extend_by_hop(m, pattern, i, partials, held, HopStop{}, bytes, consumed);
    if (!next) return next;
    held.release(partials_bytes);
    partials_bytes = bytes;
    partials = std::move(*next);
    if (partials.empty()) break;
  }
  return partials;
}

// The same expansion with one start per item on the query pool, the matches joined in start order. Every
// item checks the deadline and the cancel flag; a failing item records its text, so the first recorded
// failure is the answer. The expansion budget is kept over the matches of all starts together: each start's
// matches are counted into one shared total once the start is expanded.
Outcome<std::vector<PatternMatch>> expand_starts_on_pool(const PatternMatcher& shared, const Pattern& pattern,
                                                         const NodePattern& first,
                                                         std::span<const NodeIndex> candidates) {
  // Other threads read records beside each item: no item may release them.
  PatternMatcher m = shared;
  m.release = nullptr;
  std::vector<std::vector<PatternMatch>> per_start(candidates.size());
  parallel::RegionState state;
  state.deadline = m.ex->deadline.deadline;
  state.cancel_flag = m.ex->deadline.cancel_flag.get();
  std::atomic<std::uint64_t> total{0};
  // Each start's matches stay charged to the matcher once expanded, so the starts still expanding on other
  // threads see them; the charges end with this call, when the joined list goes to the caller.
  std::vector<std::uint64_t> per_start_bytes(candidates.size(), 0);
  struct ReleaseAtEnd {
    const PatternMatcher& m;
    const std::vector<std::uint64_t>& bytes;
    ~ReleaseAtEnd() {
      std::uint64_t sum = 0;
      for (const std::uint64_t b : bytes) sum += b;
      m.held_bytes->fetch_sub(sum, std::memory_order_relaxed);
    }
  } release_at_end{m, per_start_bytes};
  parallel::run_region_items(m.ex->query_pool, candidates.size(), [&](std::size_t i) {
    if (parallel::region_item_guard(state, true, kMatcherTimedOut)) return false;
    auto matches = expand_partials(m, pattern, {seed_match(first, candidates[i])});
    if (!matches) {
      parallel::region_record_error(state, std::move(matches.error()));
      return false;
    }
    const std::uint64_t held = total.fetch_add(matches->size(), std::memory_order_relaxed) + matches->size();
    if (auto ok = check_expansion_size(m, held); !ok) {
      parallel::region_record_error(state, std::move(ok.error()));
      return false;
    }
    std::uint64_t bytes = 0;
    for (const PatternMatch& match : *matches) bytes += estimated_match_bytes(match);
    per_start_bytes[i] = bytes;
    m.held_bytes->fetch_add(bytes, std::memory_order_relaxed);
    if (auto ok = check_expansion_bytes(m, 0); !ok) {
      parallel::region_record_error(state, std::move(ok.error()));
      return false;
    }
    per_start[i] = std::move(*matches);
    return true;
  });
  if (state.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(state));
  std::vector<PatternMatch> out;
  out.reserve(total.load(std::memory_order_relaxed));
  for (std::vector<PatternMatch>& matches : per_start) std::move(matches.begin(), matches.end(), std::back_inserter(out));
  return out;
}

}  // namespace

Outcome<std::vector<PatternMatch>> extend_matches_by_hop(const PatternMatcher& m, const Pattern& pattern,
                                                         std::size_t element, std::span<const PatternMatch> partials,
                                                         const HopStop& stop, std::uint64_t& bytes,
                                                         std::size_t& consumed) {
  HeldBytes held(m);
  return extend_by_hop(m, pattern, element, partials, held, stop, bytes, consumed);
}

PatternMatch seed_pattern_match(const NodePattern& first, NodeIndex node) { return seed_match(first, node); }

Outcome<std::vector<PatternMatch>> match_from_candidates(const PatternMatcher& m, const Pattern& pattern,
                                                         std::span<const NodeIndex> candidates) {
  const auto& elements = pattern.elements;
  if (elements.empty()) return std::vector<PatternMatch>{};
  const auto* first = std::get_if<NodePattern>(&elements.front().v);
  if (first == nullptr) return executor::fail(std::string(kPatternStartError));
  if (candidates.size() > kParallelExpansionStarts && elements.size() > 1)
    return expand_starts_on_pool(m, pattern, *first, candidates);
  std::vector<PatternMatch> partials;
  partials.reserve(candidates.size());
  for (const NodeIndex node : candidates) partials.push_back(seed_match(*first, node));
  return expand_partials(m, pattern, std::move(partials));
}

}  // namespace tessel::graph::languages::cypher::pattern
