#include <deque>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/pattern/distance_frontier.hpp"
#include "graph/languages/cypher/pattern/hop_expansion.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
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

}  // namespace

Outcome<std::vector<HopMatch>> expand_var_length(const PatternMatcher& m, const HopSpec& spec, NodeIndex start,
                                                 std::optional<NodeIndex> bound, std::optional<std::uint64_t> budget) {
  if (takes_distance_frontier(spec)) return expand_distance_frontier(m, spec, start, bound, budget);
  const auto [min_hops, max_hops] = *spec.edge->var_length;
  std::deque<QueuedPath> queue;
  std::vector<HopMatch> out;
  // The queue and the results are held together against the byte bound, beside what the matcher holds
  // already: every entry owns its whole path, so their memory grows with the paths' lengths as well as with
  // their number. They are charged to the matcher's shared count, not only compared with it, so that walks
  // from other starts on the query pool see this one's paths: each held against the bound alone, a pool of
  // W threads could hold W times the bound.
  std::uint64_t out_bytes = 0;
  std::uint64_t queue_bytes = 0;
  HeldBytes held(m);
  std::uint64_t charged = 0;
  const auto hold = [&]() -> Status {
    const std::uint64_t now = queue_bytes + out_bytes;
    if (now >= charged) {
      const std::uint64_t added = now - charged;
      charged = now;
      return held.charge(m, added);
    }
    held.release(charged - now);
    charged = now;
    return check_expansion_bytes(m, 0);
  };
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
    if ((taken++ & 511) == 0) {
      if (auto ok = check_matcher_deadline(m); !ok) return executor::fail(std::move(ok.error()));
      if (auto ok = check_expansion_size(m, queue.size()); !ok) return executor::fail(std::move(ok.error()));
    }
    if (auto ok = hold(); !ok) return executor::fail(std::move(ok.error()));
    QueuedPath entry = std::move(queue.front());
    queue.pop_front();
    queue_bytes -= sizeof(QueuedPath) + steps_bytes(entry.steps);
    if (entry.hops >= max_hops) continue;
    gathered.clear();
    for (const Direction direction : spec.directions) {
      auto edges = storage::storage_node_edges_of_type(m.graph().backend(), entry.end, direction, pushed);
      while (const auto edge = edges->next()) {
        if (!hop_edge_accepts(m, spec, edge->connection_type, edge->index)) continue;
        if (!statement_admits_hop(*m.ex, *edge)) continue;
        if (uses_edge(entry.steps, edge->index) || uses_edge(gathered, edge->index)) continue;
        gathered.push_back(PathHop{edge->index, edge->peer(direction)});
      }
    }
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
