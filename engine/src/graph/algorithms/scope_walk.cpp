/*
 * Turns graph storage into dense positions and flat neighbour lists. A node list fixes the
 * positions, PositionMap inverts it, and the edge walk emits (owner, member) pairs that
 * from_entries packs into two arrays. The positions in the result mean places in the list that was
 * passed in, so a caller has to keep that list in the same order to translate them back.
 */
#include "graph/algorithms/scope_walk.hpp"

#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::algorithms {

std::vector<NodeIndex> collect_scope_nodes(const storage::GraphBackend& backend, const std::optional<NodeSet>& scope) {
  std::vector<NodeIndex> nodes;
  // An empty set selects nothing, while an absent one selects every live node.
  if (scope && scope->empty()) return nodes;
  storage::NodeIndices live = storage::storage_node_indices(backend);
  if (!scope) {
    nodes.reserve(storage::storage_node_count(backend));
    while (const auto node = live.next()) nodes.push_back(*node);
    return nodes;
  }
  // Membership is read from one bit per node index, set in a pass over the set's own storage: testing every
  // live node against the hash set would probe it at random, a cache miss per node on a large graph.
  NodeIndex bound = 0;
  for (const NodeIndex node : *scope) bound = std::max<NodeIndex>(bound, node + 1);
  std::vector<std::uint64_t> member((static_cast<std::size_t>(bound) + 63) / 64, 0);
  // Node 70 sets bit 6 of word 1; as the highest node it makes the bound 71, which rounds up to
  // two words.
  for (const NodeIndex node : *scope) member[node >> 6] |= std::uint64_t{1} << (node & 63);
  nodes.reserve(scope->size());
  // The bound is tested first because a live index can lie past the end of the bit array.
  while (const auto node = live.next())
    if (*node < bound && ((member[*node >> 6] >> (*node & 63)) & 1) != 0) nodes.push_back(*node);
  return nodes;
}

PositionMap::PositionMap(std::span<const NodeIndex> nodes) {
  NodeIndex bound = 0;
  for (const NodeIndex node : nodes) bound = std::max<NodeIndex>(bound, node + 1);
  positions_.assign(bound, kOutside);
  // Nodes must lie below the bound computed above, which the first pass guarantees; gaps between
  // them keep kOutside.
  for (std::uint32_t position = 0; position < nodes.size(); ++position) positions_[nodes[position]] = position;
}

Adjacency Adjacency::from_entries(std::size_t n, std::span<const std::pair<std::uint32_t, std::uint32_t>> entries,
                                  bool sort_and_dedupe) {
  Adjacency lists;
  lists.offsets_.assign(n + 1, 0);
  // Counting one slot to the right lets the running sum turn slot p into the start of list p. With
  // n = 3 and owners 0, 2, 2 the counts 0, 1, 0, 2 become the offsets 0, 1, 1, 3, so list 1 is
  // empty. Owners must be below n.
  for (const auto& [owner, member] : entries) ++lists.offsets_[owner + 1];
  for (std::size_t p = 0; p < n; ++p) lists.offsets_[p + 1] += lists.offsets_[p];
  lists.members_.resize(entries.size());
  {
    // The write cursors are a copy, so the offsets still mark the list starts after the entries
    // are placed.
    std::vector<std::uint64_t> next(lists.offsets_.begin(), lists.offsets_.end() - 1);
    for (const auto& [owner, member] : entries) lists.members_[next[owner]++] = member;
  }
  if (!sort_and_dedupe) return lists;
  // Each list is sorted in place, then the distinct members slide down over the gaps left by earlier lists.
  std::uint64_t kept = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const auto begin = lists.members_.begin() + static_cast<std::ptrdiff_t>(lists.offsets_[p]);
    const auto end = lists.members_.begin() + static_cast<std::ptrdiff_t>(lists.offsets_[p + 1]);
    std::sort(begin, end);
    // Offset p can be replaced now that begin holds the old start; offset p + 1 is still the old
    // one, which the next round reads.
    lists.offsets_[p] = kept;
    // The write place never passes the read place, so the comparison with the previous member
    // still sees its sorted value: 1, 3, 3 keeps 1, 3.
    for (auto at = begin; at != end; ++at)
      if (at == begin || *at != *(at - 1)) lists.members_[kept++] = *at;
  }
  lists.offsets_[n] = kept;
  lists.members_.resize(kept);
  lists.members_.shrink_to_fit();
  return lists;
}

AlgorithmResult<Adjacency> build_neighbour_lists(const storage::GraphBackend& backend, const AlgorithmScope& scope,
                                                 const std::vector<NodeIndex>& nodes, NeighbourLists kind) {
  const PositionMap positions(nodes);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  entries.reserve((kind == NeighbourLists::Undirected ? 2 : 1) * storage::storage_edge_count(backend));
  const bool walked = for_each_scoped_edge(backend, positions, intern_type_names(scope.connection_types), scope.limits,
                                           [&](std::uint32_t source, std::uint32_t target) {
                                             // The target owns the entry, which gives the incoming
                                             // view; the undirected view adds the mirrored pair.
                                             entries.emplace_back(target, source);
                                             if (kind == NeighbourLists::Undirected) entries.emplace_back(source, target);
                                           });
  if (!walked) return procedure_timeout_error();
  // Removing repeats merges parallel edges, and also the two equal entries a self-loop adds in the
  // undirected view.
  return Adjacency::from_entries(nodes.size(), entries, true);
}

}  // namespace tessel::graph::algorithms
