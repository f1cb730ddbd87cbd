#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/names/interner.hpp"

// How the node types of a graph connect: per connection type its edge count, endpoint types and properties,
// and per (source type, connection type, target type) the number of edges.
namespace tessel::graph::description {

using dir_graph::ConnectivityTriple;

struct ConnectionTypeSummary {
  std::string name;
  std::vector<std::string> source_types;  // sorted, unique
  std::vector<std::string> target_types;  // sorted, unique
  std::vector<std::string> property_names;
  std::uint64_t count = 0;
  std::map<std::string, std::string> property_types;

  friend bool operator==(const ConnectionTypeSummary&, const ConnectionTypeSummary&) = default;
};

// Sorted by name. From the recorded connection metadata and the cached edge counts when the graph has
// metadata (endpoints repaired from the connectivity cache or the first 1,000,000 edges when a type with edges
// recorded none); from one pass over every edge otherwise. The audit stamps are never listed as properties.
std::vector<ConnectionTypeSummary> schema_overview_connection_types(const dir_graph::DirGraph& graph);

// The summaries above together with the triples of `collect_type_connectivity`, from one pass over every edge
// when the graph records no connection metadata (the summaries then need that pass too).
struct RelationshipTypeScan {
  std::vector<ConnectionTypeSummary> summaries;
  std::vector<ConnectivityTriple> triples;
};
RelationshipTypeScan scan_relationship_types(const dir_graph::DirGraph& graph);

// The stamps every write leaves on a relationship; never listed as properties nor shown in samples.
bool is_audit_stamp(std::string_view property);

// The union of the types with metadata and those with cached edge counts, sorted.
std::vector<std::string> relationship_type_names(const dir_graph::DirGraph& graph);

struct FoldedConnectivity {
  std::map<std::string, std::uint64_t> totals;
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> endpoints;
};
FoldedConnectivity fold_connectivity_triples(const std::vector<ConnectivityTriple>& triples);

using ConnectivityKey = std::tuple<storage::InternedKey, storage::InternedKey, storage::InternedKey>;
using ConnectivityCounts = hashing::FlatHashMap<ConnectivityKey, std::uint64_t>;

// One scan over every edge; largest count first, ties in the order met. An unresolvable type key is a fault.
std::vector<ConnectivityTriple> collect_type_connectivity(const dir_graph::DirGraph& graph);

// The type key of every live node for a pass over many edges. When the edges outnumber the nodes, the node
// records are read once, in index order, into a small array of type ordinals, so that each edge end costs one
// read of that array instead of a read of a node record somewhere in the heap; otherwise each end reads its
// record. Answers as node_type_key_of while the backend is held for reading.
class NodeTypeTable {
 public:
  explicit NodeTypeTable(const storage::GraphBackend& backend);

  std::optional<storage::InternedKey> operator()(storage::NodeIndex node) const noexcept {
    if (!narrow_.empty()) {
      if (node >= narrow_.size() || narrow_[node] == kNarrowAbsent) return std::nullopt;
      return types_[narrow_[node]];
    }
    if (!dense_) return record_type(node);
    if (node >= ordinals_.size() || ordinals_[node] == kAbsent) return std::nullopt;
    return types_[ordinals_[node]];
  }

 private:
  static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};
  static constexpr std::uint8_t kNarrowAbsent = 0xFF;
  std::optional<storage::InternedKey> record_type(storage::NodeIndex node) const noexcept;

  storage::NodeRecordLookup nodes_;
  bool dense_ = false;
  // By node index. With fewer than 255 types the ordinals are kept a byte each, a quarter of the memory the
  // random reads of the edge ends have to hit in cache.
  std::vector<std::uint32_t> ordinals_;
  std::vector<std::uint8_t> narrow_;
  std::vector<storage::InternedKey> types_;  // by ordinal
};

// The type key of a live node, none for an index past the end or a removed node.
std::optional<storage::InternedKey> node_type_key_of(const storage::GraphBackend& backend, storage::NodeIndex node);
std::optional<storage::InternedKey> node_type_key_of(const storage::NodeRecordLookup& nodes, storage::NodeIndex node);

}  // namespace tessel::graph::description
