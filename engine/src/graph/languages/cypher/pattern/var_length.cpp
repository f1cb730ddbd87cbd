#include <deque>
#include <unordered_map>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/distance_frontier.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/shortest_path.hpp"
#include "graph/storage/backend_reads.hpp"

// Variable-length relationship elements, such as -[:CALLS*1..3]->: a breadth-first enumeration of every path
// from the start node that uses no relationship twice (nodes may repeat). The number of such paths grows
// exponentially with the length on dense graphs, so the walk tests the deadline every 512 queue entries and
// holds its queue and its results under the statement's safety ceiling: a hostile pattern ends with an error,
// never with a silently shortened answer.
namespace tessel::graph::languages::cypher::pattern {

using storage::Direction;

namespace {

struct QueuedPath {
  std::uint64_t hops = 0;
  NodeIndex end = 0;
  std::vector<PathHop> steps;
};

// Estimated heap of a queued path or of a reported match: the record and its block of steps.
std::uint64_t steps_bytes(const std::vector<PathHop>& steps) { return steps.capacity() * sizeof(PathHop) + 16; }

bool uses_edge(const std::vector<PathHop>& steps, EdgeIndex edge) {
  for (const PathHop& s : steps)
    if (s.edge == edge) return true;
  return false;
}

// What a walk holds, charged to the matcher's shared count as it grows and released as it shrinks, so that walks
// from other starts on the query pool see this one's paths: each held against the bound alone, a pool of W
// threads could hold W times the bound.
class HeldCharge {
 public:
  explicit HeldCharge(const PatternMatcher& m) : m_(m), held_(m) {}

  Status hold(std::uint64_t now) {
    if (now >= charged_) {
      const std::uint64_t added = now - charged_;
      charged_ = now;
      return held_.charge(m_, added);
    }
    held_.release(charged_ - now);
    charged_ = now;
    return check_expansion_bytes(m_, 0);
  }

 private:
  const PatternMatcher& m_;
  HeldBytes held_;
  std::uint64_t charged_ = 0;
};

// Every 512 queue entries: the deadline and the queue's length against the statement's ceiling.
Status check_walk(const PatternMatcher& m, std::uint64_t& taken, std::size_t queued) {
  if ((taken++ & 511) != 0) return {};
  if (auto ok = check_matcher_deadline(m); !ok) return ok;
  return check_expansion_size(m, queued);
}

// The steps that extend a path ending at `at` by one relationship the element admits and the path has not used.
void gather_steps(const PatternMatcher& m, const HopSpec& spec, std::optional<storage::InternedKey> pushed, NodeIndex at,
                  const std::vector<PathHop>& used, std::vector<PathHop>& gathered) {
  gathered.clear();
  for (const Direction direction : spec.directions) {
    auto edges = storage::storage_node_edges_of_type(graph_backend(m.graph()), at, direction, pushed);
    while (const auto edge = edges->next()) {
      if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
      if (!statement_admits_hop(*m.ex, *edge)) continue;
      if (uses_edge(used, edge->index) || uses_edge(gathered, edge->index)) continue;
      gathered.push_back(PathHop{edge->index, edge->peer(direction)});
    }
  }
}

Direction reversed(Direction direction) {
  return direction == Direction::Outgoing ? Direction::Incoming : Direction::Outgoing;
}

// The fewest hops from each node to `target` over the element's relationships; a node missing cannot reach it.
Outcome<std::unordered_map<NodeIndex, std::uint64_t>> hops_to(const PatternMatcher& m, const HopSpec& spec,
                                                               std::optional<storage::InternedKey> pushed,
                                                               NodeIndex target) {
  std::unordered_map<NodeIndex, std::uint64_t> distance{{target, 0}};
  std::deque<NodeIndex> frontier{target};
  std::uint64_t taken = 0;
  while (!frontier.empty()) {
    if ((taken++ & 511) == 0) {
      if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
    }
    const NodeIndex at = frontier.front();
    frontier.pop_front();
    const std::uint64_t next = distance[at] + 1;
    for (const Direction direction : spec.directions) {
      auto edges = storage::storage_node_edges_of_type(graph_backend(m.graph()), at, reversed(direction), pushed);
      while (const auto edge = edges->next()) {
        if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
        if (!statement_admits_hop(*m.ex, *edge)) continue;
        if (distance.try_emplace(edge->peer(reversed(direction)), next).second)
          frontier.push_back(edge->peer(reversed(direction)));
      }
    }
  }
  return distance;
}

}  // namespace

Status walks_between(const PatternMatcher& m, const HopSpec& spec, NodeIndex start, NodeIndex target,
                     std::optional<std::uint64_t> max_hops,
                     absl::FunctionRef<Outcome<bool>(const std::vector<PathHop>&)> take) {
  if (start == target || !hop_types_exist(m, spec)) return {};
  const std::optional<storage::InternedKey> pushed = single_hop_type(spec);
  auto distance = hops_to(m, spec, pushed, target);
  if (!distance) return executor::fail(std::move(distance.error()));
  // A path at a node that cannot reach the target, or not within the bound, is not followed: on a sparse graph
  // this keeps the walk to the part of it that leads to the target.
  const auto leads_on = [&](std::uint64_t hops, NodeIndex node) {
    const auto found = distance->find(node);
    return found != distance->end() && (!max_hops || hops + found->second <= *max_hops);
  };
  if (!leads_on(0, start)) return {};
  std::deque<QueuedPath> queue;
  std::uint64_t queue_bytes = 0;
  HeldCharge held(m);
  const auto enqueue = [&](std::uint64_t hops, NodeIndex node, std::vector<PathHop> steps) {
    queue_bytes += sizeof(QueuedPath) + steps_bytes(steps);
    queue.push_back(QueuedPath{hops, node, std::move(steps)});
  };
  enqueue(0, start, {});
  std::uint64_t taken = 0;
  std::vector<PathHop> gathered;
  // The queue holds paths in order of length, so the paths handed over are too.
  while (!queue.empty()) {
    if (auto ok = check_walk(m, taken, queue.size()); !ok) return ok;
    if (auto ok = held.hold(queue_bytes); !ok) return ok;
    QueuedPath entry = std::move(queue.front());
    queue.pop_front();
    queue_bytes -= sizeof(QueuedPath) + steps_bytes(entry.steps);
    gather_steps(m, spec, pushed, entry.end, entry.steps, gathered);
    const std::uint64_t hops = entry.hops + 1;
    for (const PathHop& step : gathered) {
      if (!leads_on(hops, step.node)) continue;
      std::vector<PathHop> steps = entry.steps;
      steps.push_back(step);
      if (step.node == target) {
        auto more = take(steps);
        if (!more) return executor::fail(std::move(more.error()));
        if (!*more) return {};
      }
      // A path may pass the target and come back to it by relationships it has not used.
      enqueue(hops, step.node, std::move(steps));
    }
  }
  return {};
}

Outcome<std::vector<HopMatch>> expand_var_length(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                                 std::optional<NodeIndex> bound, std::optional<std::uint64_t> budget) {
  if (takes_distance_frontier(spec)) return expand_distance_frontier(m, spec, start, bound, budget);
  const auto [min_hops, max_hops] = *spec.edge->var_length;
  std::deque<QueuedPath> queue;
  std::vector<HopMatch> out;
  // The queue and the results are held together against the byte bound, beside what the matcher holds
  // already: every entry owns its whole path, so their memory grows with the paths' lengths as well as with
  // their number.
  std::uint64_t out_bytes = 0;
  std::uint64_t queue_bytes = 0;
  HeldCharge held(m);
  const auto hold = [&]() -> Status { return held.hold(queue_bytes + out_bytes); };
  const auto report = [&](NodeIndex node, std::vector<PathHop> steps) {
    out_bytes += sizeof(HopMatch) + steps_bytes(steps);
    out.push_back(HopMatch{node, VarLengthPath{std::move(steps), start, node}});
  };
  const auto enqueue = [&](std::uint64_t hops, NodeIndex node, std::vector<PathHop> steps) {
    queue_bytes += sizeof(QueuedPath) + steps_bytes(steps);
    queue.push_back(QueuedPath{hops, node, std::move(steps)});
  };
  if (min_hops == 0 && (!bound || *bound == start) && hop_target_accepts(m, spec, start)) {
    report(start, {});
    if (budget && out.size() >= *budget) return out;
  }
  if (!hop_types_exist(m, spec)) return out;

  const std::optional<storage::InternedKey> pushed = single_hop_type(spec);
  enqueue(0, start, {});
  std::uint64_t taken = 0;
  std::vector<PathHop> gathered;
  while (!queue.empty()) {
    if (auto ok = check_walk(m, taken, queue.size()); !ok) return executor::fail(std::move(ok.error()));
    if (auto ok = hold(); !ok) return executor::fail(std::move(ok.error()));
    QueuedPath entry = std::move(queue.front());
    queue.pop_front();
    queue_bytes -= sizeof(QueuedPath) + steps_bytes(entry.steps);
    if (entry.hops >= max_hops) continue;
    gather_steps(m, spec, pushed, entry.end, entry.steps, gathered);
    const std::uint64_t hops = entry.hops + 1;
    for (const PathHop& step : gathered) {
      std::vector<PathHop> steps = entry.steps;
      steps.push_back(step);
      if (hops >= min_hops && (!bound || *bound == step.node) && hop_target_accepts(m, spec, step.node)) {
        if (hops < max_hops) enqueue(hops, step.node, steps);
        report(step.node, std::move(steps));
        if (budget && out.size() >= *budget) return out;
        if (auto ok = check_expansion_size(m, out.size()); !ok) return executor::fail(std::move(ok.error()));
        if (auto ok = hold(); !ok) return executor::fail(std::move(ok.error()));
        continue;
      }
      if (hops < max_hops) enqueue(hops, step.node, std::move(steps));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::pattern
