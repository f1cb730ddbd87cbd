/*
 * Turns the scoped edges into a weighted undirected graph, shrinks that graph to one node per
 * community, and scores and packages the partitions found on it. Nodes are handled as positions in
 * the working node list, and storage indices return only when the result is assembled. The
 * renumbering step yields the dense ids and the count that aggregation needs, since both index
 * plain arrays. Building, aggregation and scoring share one convention: an edge counts once from
 * each end, so a self-loop carries twice its weight in its single entry.
 */
#include "graph/algorithms/community_graph.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>

#include "graph/algorithms/scope_walk.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::algorithms {

namespace {

using datatypes::ValueKind;

// A missing key, record or property and a non-numeric value all weigh 1.0, so such edges still
// count. Integers beyond 2^53 are rounded by the conversion to double.
double community_edge_weight(const storage::EdgeRecord* record, const std::optional<storage::InternedKey>& key) {
  if (!key || record == nullptr) return 1.0;
  const datatypes::Value* value = storage::edge_record_property(*record, *key);
  if (value == nullptr) return 1.0;
  switch (value->kind()) {
    case ValueKind::UniqueId:
      return static_cast<double>(value->as_unique_id());
    case ValueKind::Int64:
      return static_cast<double>(value->as_int64());
    case ValueKind::Float64:
      return value->as_float64();
    default:
      return 1.0;
  }
}

// Sorts the list by neighbour and merges the entries of one neighbour into the first, summing their weights.
void merge_parallel_entries(std::vector<WeightedNeighbour>& list) {
  // An empty list must leave here, because the final resize to kept + 1 would give it an entry.
  if (list.size() < 2) return;
  std::stable_sort(list.begin(), list.end(),
                   [](const WeightedNeighbour& a, const WeightedNeighbour& b) { return a.node < b.node; });
  // `kept` is the last merged entry and stays behind `i`, so no unread entry is overwritten.
  // Sorted entries (1, 2.0), (3, 1.0), (3, 0.5) become (1, 2.0), (3, 1.5).
  std::size_t kept = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].node == list[kept].node)
      list[kept].weight += list[i].weight;
    else
      list[++kept] = list[i];
  }
  list.resize(kept + 1);
}

}  // namespace

AlgorithmResult<WorkingGraph> build_community_graph(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                    const std::optional<std::string>& weight_property) {
  WorkingGraph working;
  working.nodes = collect_scope_nodes(backend, scope.scope_nodes);
  if (working.nodes.empty()) return working;
  const PositionMap positions(working.nodes);
  std::optional<storage::InternedKey> weight_key;
  if (weight_property) weight_key = storage::InternedKey::from_name(*weight_property);

  CommunityGraph& graph = working.graph;
  graph.adjacency.resize(working.nodes.size());
  const bool walked =
      for_each_scoped_edge(backend, positions, intern_type_names(scope.connection_types), scope.limits,
                           [&](std::uint32_t source, std::uint32_t target, const storage::EdgeReference& edge) {
                             const double w = community_edge_weight(edge.record, weight_key);
                             // A self-loop of weight w pushes (u, w) twice into the same list,
                             // which the later merge turns into the single entry (u, 2w), while
                             // the total grows by w only once.
                             graph.adjacency[source].push_back({target, w});
                             graph.adjacency[target].push_back({source, w});
                             graph.total_weight += w;
                           });
  // A walk cut short leaves a partial graph, so it is dropped for the error.
  if (!walked) return procedure_timeout_error();
  for (std::vector<WeightedNeighbour>& list : graph.adjacency) merge_parallel_entries(list);
  return working;
}

Renumbered renumber_communities(const Partition& labels) {
  hashing::FlatHashMap<std::uint32_t, std::uint32_t> id_of_label;
  Renumbered out;
  out.ids.reserve(labels.size());
  for (const std::uint32_t label : labels) {
    // The map's size is read before the insertion, so a new label takes the next free id and a
    // known label keeps its own: labels 7, 2, 7 give ids 0, 1, 0 and a count of 2.
    const auto [at, inserted] = id_of_label.try_emplace(label, static_cast<std::uint32_t>(id_of_label.size()));
    out.ids.push_back(at->second);
  }
  out.count = static_cast<std::uint32_t>(id_of_label.size());
  return out;
}

CommunityGraph aggregate_communities(const CommunityGraph& graph, const Partition& partition, std::uint32_t count) {
  // The members of each community in ascending order, by a counting sort over the partition.
  std::vector<std::uint32_t> first(count + 1, 0);
  for (const std::uint32_t c : partition) ++first[c + 1];
  // After the prefix sums, community c owns members[first[c]] up to, but not including,
  // members[first[c + 1]]. Partition {1, 0, 1} with count 2 gives first = {0, 1, 3} and members =
  // {1, 0, 2}.
  for (std::uint32_t c = 0; c < count; ++c) first[c + 1] += first[c];
  std::vector<std::uint32_t> members(partition.size());
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::uint32_t u = 0; u < partition.size(); ++u) members[fill[partition[u]]++] = u;

  CommunityGraph next;
  next.total_weight = graph.total_weight;
  next.adjacency.resize(count);
  // Sums stay zero between communities: only the entries touched for one community are reset after it.
  std::vector<double> sum(count, 0.0);
  // A separate flag is needed because weights can be zero or cancel out, so a zero sum does not
  // show that a community is still untouched.
  std::vector<std::uint8_t> seen(count, 0);
  std::vector<std::uint32_t> touched;
  for (std::uint32_t x = 0; x < count; ++x) {
    for (std::uint32_t i = first[x]; i < first[x + 1]; ++i) {
      for (const WeightedNeighbour& entry : graph.adjacency[members[i]]) {
        const std::uint32_t c = partition[entry.node];
        if (seen[c] == 0) {
          seen[c] = 1;
          touched.push_back(c);
        }
        // An edge inside x is met from both members: weight 3 between them adds 6 to x's own
        // entry, the same doubling as a self-loop.
        sum[c] += entry.weight;
      }
    }
    // Communities are touched in arbitrary order, and each adjacency list must be sorted by
    // neighbour.
    std::sort(touched.begin(), touched.end());
    std::vector<WeightedNeighbour>& list = next.adjacency[x];
    list.reserve(touched.size());
    for (const std::uint32_t c : touched) {
      list.push_back({c, sum[c]});
      sum[c] = 0.0;
      seen[c] = 0;
    }
    touched.clear();
  }
  return next;
}

double modularity(const CommunityGraph& graph, const Partition& partition) {
  const double m = graph.total_weight;
  // Leaves before the maximum of an empty partition is dereferenced and before any division by 2m.
  if (graph.size() == 0 || m == 0.0) return 0.0;
  const std::uint32_t count = *std::max_element(partition.begin(), partition.end()) + 1;
  // `inside` gathers twice each community's internal weight: an edge within it is listed at both ends, a
  // self-loop once at twice its weight.
  std::vector<double> inside(count, 0.0);
  std::vector<double> degree(count, 0.0);
  for (std::uint32_t u = 0; u < graph.size(); ++u) {
    for (const WeightedNeighbour& entry : graph.adjacency[u]) {
      degree[partition[u]] += entry.weight;
      if (partition[entry.node] == partition[u]) inside[partition[u]] += entry.weight;
    }
  }
  double q = 0.0;
  for (std::uint32_t c = 0; c < count; ++c) {
    const double share = degree[c] / (2.0 * m);
    // Two communities holding one edge of weight 1 each give m = 2 and inside = degree = 2, so
    // each adds 2/4 - (2/4)^2 = 0.25 and q is 0.5.
    q += inside[c] / (2.0 * m) - share * share;
  }
  return q;
}

CommunityResult assemble_community_result(const std::vector<storage::NodeIndex>& nodes, const CommunityGraph& level0,
                                          const std::vector<Partition>& levels) {
  CommunityResult result;
  if (levels.empty()) return result;
  result.levels.reserve(levels.size());
  for (const Partition& level : levels) {
    std::vector<CommunityAssignment>& assignments = result.levels.emplace_back();
    assignments.reserve(nodes.size());
    // Each level must hold one id per level-0 node, so a partition of an aggregated graph has to
    // be mapped back to those nodes first.
    for (std::size_t p = 0; p < nodes.size(); ++p) assignments.push_back({nodes[p], level[p]});
  }
  const Partition& last = levels.back();
  result.communities = result.levels.back();
  // The highest id plus one equals the number of communities only because ids are dense.
  result.num_communities = last.empty() ? 0 : std::uint64_t{*std::max_element(last.begin(), last.end())} + 1;
  result.modularity = modularity(level0, last);
  return result;
}

}  // namespace tessel::graph::algorithms
