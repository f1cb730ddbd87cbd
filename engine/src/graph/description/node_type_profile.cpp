/*
 * Tallies the edges at the nodes of one type by connection type and by the type of the node
 * opposite, then turns the tallies into sorted lists. One walk serves exact and sampled profiles
 * alike; the entry points differ in the node limit and factor they hand it and in how they answer
 * for an unknown type. During the walk the pairs are held as interned keys, which become strings
 * only when the finished tally is scaled.
 */
#include "graph/description/node_type_profile.hpp"

#include <algorithm>
#include <optional>

#include "graph/description/connections.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

// Entries equal in both count and connection type keep the order the tally gave them, since the
// node type is not compared.
void sort_entries(std::vector<NodeTypeProfileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const NodeTypeProfileEntry& a, const NodeTypeProfileEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.connection_type < b.connection_type;
  });
}

void count_edges(const dir_graph::DirGraph& graph, const storage::NodeRecordLookup& nodes, storage::NodeIndex node,
                 storage::Direction direction, PairCounts& counts) {
  storage::NodeEdges edges = storage::storage_node_edges(graph_backend(graph), node, direction);
  while (auto edge = edges.next()) {
    auto other = node_type_key_of(nodes, edge->peer(direction));
    // An edge whose far node yields no type key is left out, so the counts can total less than the
    // node's edges.
    if (!other) continue;
    ++counts[{edge->connection_type, *other}];
  }
}

// Profiles the first `limit` nodes of the type (all of them without a limit).
NodeTypeProfile profile_of(const dir_graph::DirGraph& graph, const storage::disk::TypeIndexView& view,
                           std::optional<std::uint64_t> limit, double factor) {
  PairCounts outgoing, incoming;
  const storage::NodeRecordLookup nodes(graph_backend(graph));
  auto ids = storage::disk::type_indices_view_iter(view);
  // Without a limit only the end of the iterator stops the walk; with one, whichever comes first
  // does.
  for (std::uint64_t visited = 0; !limit || visited < *limit; ++visited) {
    auto id = ids.next();
    if (!id) break;
    count_edges(graph, nodes, *id, storage::Direction::Outgoing, outgoing);
    count_edges(graph, nodes, *id, storage::Direction::Incoming, incoming);
  }
  // Scaling comes before sorting because it returns the entries in the tally's own order.
  NodeTypeProfile profile{scale_pair_counts(graph, outgoing, factor), scale_pair_counts(graph, incoming, factor)};
  sort_entries(profile.outgoing);
  sort_entries(profile.incoming);
  return profile;
}

}  // namespace

std::vector<NodeTypeProfileEntry> scale_pair_counts(const dir_graph::DirGraph& graph, const PairCounts& counts,
                                                    double factor) {
  std::vector<NodeTypeProfileEntry> entries;
  entries.reserve(counts.size());
  // A factor of exactly 1.0 hands the integer count through as it is.
  for (const auto& [key, count] : counts) {
    entries.push_back(NodeTypeProfileEntry{std::string(graph_interner(graph).resolve(key.first)),
                                           std::string(graph_interner(graph).resolve(key.second)),
                                           factor == 1.0 ? count : scaled_count(count, factor)});
  }
  return entries;
}

NodeTypeProfile node_type_profile_exact(const dir_graph::DirGraph& graph, std::string_view type) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return {};
  return profile_of(graph, *view, std::nullopt, 1.0);
}

std::expected<NodeTypeProfile, std::string> node_type_profile(const dir_graph::DirGraph& graph, std::string_view type) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return std::unexpected("Node type '" + std::string(type) + "' not found");
  const std::uint64_t nodes = storage::disk::type_indices_view_len(*view);
  if (nodes <= kProfileExactCeiling) return profile_of(graph, *view, std::nullopt, 1.0);
  // For 60,000 nodes the sample is 10,000 and the factor 6.0, so 25 edges seen stand for about
  // 150. Exactly 50,000 nodes still take the exact path above.
  const std::uint64_t sample = std::min(nodes, kProfileSampleNodes);
  return profile_of(graph, *view, sample, static_cast<double>(nodes) / static_cast<double>(sample));
}

NodeTypeProfile node_type_profile_cached(const ProfileMap* profiles, const dir_graph::DirGraph& graph,
                                         std::string_view type) {
  // A map that is given counts as complete: a type missing from it is not computed as a fallback.
  if (profiles != nullptr) {
    auto found = profiles->find(type);
    return found == profiles->end() ? NodeTypeProfile{} : found->second;
  }
  auto computed = node_type_profile(graph, type);
  return computed ? std::move(*computed) : NodeTypeProfile{};
}

}  // namespace tessel::graph::description
