#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/names/interner.hpp"

// How one node type connects to the rest of the graph: per connection type and node type at the other end,
// the number of edges leaving and entering the type's nodes. A type of more than 50,000 nodes is profiled from
// its first 10,000 and the counts scaled up.
namespace tessel::graph::description {

struct NodeTypeProfileEntry {
  std::string connection_type;
  std::string node_type;  // the type at the other end
  std::uint64_t count = 0;

  friend bool operator==(const NodeTypeProfileEntry&, const NodeTypeProfileEntry&) = default;
};

struct NodeTypeProfile {
  std::vector<NodeTypeProfileEntry> outgoing;  // largest count first, then connection type
  std::vector<NodeTypeProfileEntry> incoming;

  friend bool operator==(const NodeTypeProfile&, const NodeTypeProfile&) = default;
};

inline constexpr std::uint64_t kProfileExactCeiling = 50'000;
inline constexpr std::uint64_t kProfileSampleNodes = 10'000;

using PairCounts = hashing::FlatHashMap<std::pair<storage::InternedKey, storage::InternedKey>, std::uint64_t>;
using ProfileMap = std::map<std::string, NodeTypeProfile, std::less<>>;

std::expected<NodeTypeProfile, std::string> node_type_profile(const dir_graph::DirGraph& graph, std::string_view type);
// Every node visited; a type the index does not know has two empty lists.
NodeTypeProfile node_type_profile_exact(const dir_graph::DirGraph& graph, std::string_view type);
std::vector<NodeTypeProfileEntry> scale_pair_counts(const dir_graph::DirGraph& graph, const PairCounts& counts,
                                                    double factor);
// Never fails: the map's entry (empty lists when it has none), or the computed profile with empty lists in
// place of its error.
NodeTypeProfile node_type_profile_cached(const ProfileMap* profiles, const dir_graph::DirGraph& graph,
                                         std::string_view type);

}  // namespace tessel::graph::description
