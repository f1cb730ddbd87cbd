#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/functional/function_ref.h>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/backend_iterators.hpp"
#include "graph/storage/disk/record_arena.hpp"
#include "graph/storage/node_view.hpp"

// The graph's nodes, edges, names and source stamp as callers outside the container read them (the code-graph
// builder, its revision tables, listings and vaults, the exploration report), without its definition: a unit
// that only walks or stamps a built graph includes this and `dir_graph_fwd.hpp`, not `dir_graph.hpp` and the
// records behind it. The embedding stores a vault carries over are read through `retrieval_parts.hpp`.
namespace tessel::graph::dir_graph {

// A registered reader of the graph's records until the guard ends (see `storage_read_guard`): taken by a
// walk outside any statement before its first read.
storage::disk::RecordReadGuard graph_read_guard(const DirGraph& graph);
// Live nodes in ascending node-index order; vacant slots and removed nodes are skipped.
storage::NodeIndices graph_node_indices(const DirGraph& graph);
// Live edges in ascending edge-index order.
storage::EdgeReferences graph_edge_references(const DirGraph& graph);
// The borrowed view of a live node, valid while the caller holds the graph for reading; none for a node that
// does not exist.
std::optional<storage::NodeProperties> graph_node_view(const DirGraph& graph, storage::NodeIndex node);
// The node's edges in one direction; none for a node that does not exist.
storage::NodeEdges graph_node_edges(const DirGraph& graph, storage::NodeIndex node, storage::Direction direction);
// Owned reads through the node's view; none for a node that is not live.
std::optional<datatypes::Value> graph_node_id(const DirGraph& graph, storage::NodeIndex node);
std::optional<datatypes::Value> graph_node_title(const DirGraph& graph, storage::NodeIndex node);
std::optional<datatypes::Value> graph_node_property(const DirGraph& graph, storage::NodeIndex node,
                                                    storage::InternedKey key);
// The name a key was registered under; a key the graph never registered is an internal fault.
std::string_view graph_key_name(const DirGraph& graph, storage::InternedKey key);
// The same, none for a key the graph never registered.
std::optional<std::string_view> graph_find_key_name(const DirGraph& graph, storage::InternedKey key);
// The node's properties by name; an entry whose key is not registered is left out.
std::vector<std::pair<std::string, datatypes::Value>> graph_named_properties(const DirGraph& graph,
                                                                             const storage::NodeProperties& view);
// Whether the type is known: listed in the type index (nodes of it exist or existed) or recorded in the type
// metadata (declared, possibly without nodes).
bool graph_has_node_type(const DirGraph& graph, std::string_view type);
// Calls visit(node) for every node of the type in type-index order.
void for_each_type_index_node(const DirGraph& graph, std::string_view node_type,
                              absl::FunctionRef<void(storage::NodeIndex)> visit);
// Calls visit(node index, node view) for every live node in ascending node-index order; vacant slots and
// removed nodes are skipped.
template <typename Visit>
void for_each_live_node(const DirGraph& graph, Visit&& visit) {
  storage::NodeIndices indices = graph_node_indices(graph);
  while (auto node = indices.next()) {
    if (auto view = graph_node_view(graph, *node)) visit(*node, *view);
  }
}

// Reads through the type's id index, which the first of them builds and installs for later lookups when the
// graph holds none current (a repeated id warns onto standard error: these run outside any statement).
// The number of distinct ids of the type; none for a type the storage does not hold.
std::optional<std::uint64_t> graph_distinct_id_count(const DirGraph& graph, std::string_view type);
// Calls visit(node of `from`, node of `to`) for every id of the type that both graphs hold, in the order of
// `from`'s index; nothing when either graph's storage does not hold the type.
void for_each_node_pair_by_id(const DirGraph& from, const DirGraph& to, std::string_view type,
                              absl::FunctionRef<void(storage::NodeIndex from_node, storage::NodeIndex to_node)> visit);

// What a graph records of the source tree it was built from, saved and loaded with it: a cached build is
// reused only while its stamp still matches the source.
struct SourceStamp {
  std::optional<std::string> root;
  std::optional<std::uint64_t> fingerprint;
  std::optional<std::string> dialect;
  std::optional<std::string> build_version;
  std::optional<std::string> options;
};
SourceStamp graph_source_stamp(const DirGraph& graph);
// Replaces the whole stamp.
void set_graph_source_stamp(DirGraph& graph, SourceStamp stamp);
// The messages of one kind among the diagnostics the build that made the graph recorded, in recorded order;
// they are saved and loaded with the graph, so that a cached build can say again what its build said.
std::vector<std::string> graph_build_diagnostics(const DirGraph& graph, std::string_view kind);
// Records `messages` as diagnostics of `kind` in the data-shape group, after those the graph holds.
void record_graph_build_diagnostics(DirGraph& graph, std::string_view kind, std::span<const std::string> messages);

// Writes that bypass the index upkeep and schema records of node and connection batches: for stamping
// properties on a built graph whose types the caller has already extended to hold them, and for the write
// clauses, which keep the indexes and the type's records current themselves after each.
void graph_set_node_property(DirGraph& graph, storage::NodeIndex node, storage::InternedKey key,
                             datatypes::Value value);
void graph_set_node_title(DirGraph& graph, storage::NodeIndex node, datatypes::Value title);
// Nothing when the node holds no value under the key.
void graph_remove_node_property(DirGraph& graph, storage::NodeIndex node, storage::InternedKey key);
// The edge's record made writable, or null for an edge that does not exist.
storage::EdgeRecord* graph_edge_record_mut(DirGraph& graph, storage::EdgeIndex edge);
// The type's schema takes the keys (in order, each once) and its dtype record takes the entries, so that the
// properties a caller stamps with `graph_set_node_property` are listed and typed as a batch's would be.
void graph_extend_node_type(DirGraph& graph, std::string_view type, std::span<const storage::InternedKey> keys,
                            std::map<std::string, std::string, std::less<>> dtypes);

// Index declarations of a build: each builds the index over the type's nodes and records its key, as CREATE
// INDEX would; the answer is the number of nodes indexed (the distinct values for the equality index, which
// replaces one of the key and refuses a type name that is only a secondary label, changing nothing then).
std::expected<std::uint64_t, std::string> graph_create_equality_index(DirGraph& graph, std::string_view type,
                                                                      std::string_view property);
std::uint64_t graph_create_range_index(DirGraph& graph, std::string_view type, std::string_view property);
std::uint64_t graph_create_composite_index(DirGraph& graph, std::string_view type,
                                           std::span<const std::string> properties);

}  // namespace tessel::graph::dir_graph
