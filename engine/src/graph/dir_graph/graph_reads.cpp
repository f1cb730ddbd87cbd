/*
 * Forwards reads and writes on a graph to the storage backend, the interner, the id indexes and
 * the provenance record, so that callers need not compile the container. Node and edge reads go
 * through graph_backend, while the writes ask for graph_backend_for_write. The source stamp and
 * the build diagnostics both live in the provenance record. To stamp new properties on a built
 * graph, call graph_extend_node_type first and graph_set_node_property after it, since the setter
 * hands the value to the backend and leaves the type's schema and dtypes as they are.
 */
#include "graph/dir_graph/graph_reads.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/backend_writes.hpp"

namespace tessel::graph::dir_graph {

storage::NodeIndices graph_node_indices(const DirGraph& graph) {
  return storage::storage_node_indices(graph_backend(graph));
}

storage::disk::RecordReadGuard graph_read_guard(const DirGraph& graph) {
  return storage::storage_read_guard(graph_backend(graph));
}

storage::EdgeReferences graph_edge_references(const DirGraph& graph) {
  return storage::storage_edge_references(graph_backend(graph));
}

std::optional<storage::NodeProperties> graph_node_view(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_view(graph_backend(graph), node);
}

storage::NodeEdges graph_node_edges(const DirGraph& graph, storage::NodeIndex node, storage::Direction direction) {
  return storage::storage_node_edges(graph_backend(graph), node, direction);
}

std::optional<datatypes::Value> graph_node_id(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_id(graph_backend(graph), node);
}

std::optional<datatypes::Value> graph_node_title(const DirGraph& graph, storage::NodeIndex node) {
  return storage::storage_node_title(graph_backend(graph), node);
}

std::optional<datatypes::Value> graph_node_property(const DirGraph& graph, storage::NodeIndex node,
                                                    storage::InternedKey key) {
  return storage::storage_node_property(graph_backend(graph), node, key);
}

std::string_view graph_key_name(const DirGraph& graph, storage::InternedKey key) {
  return graph_interner(graph).resolve(key);
}

std::optional<std::string_view> graph_find_key_name(const DirGraph& graph, storage::InternedKey key) {
  return graph_interner(graph).try_resolve(key);
}

std::vector<std::pair<std::string, datatypes::Value>> graph_named_properties(const DirGraph& graph,
                                                                             const storage::NodeProperties& view) {
  return storage::node_properties_named(view, graph_interner(graph));
}

void for_each_type_index_node(const DirGraph& graph, std::string_view node_type,
                              absl::FunctionRef<void(storage::NodeIndex)> visit) {
  for_each_node_of_type(graph, node_type, visit);
}

// Takes the size of the id index, not of the type's node list: three nodes with ids 7, 7 and 9
// count as 2. The graph is const, yet the first call may still build and install the index.
std::optional<std::uint64_t> graph_distinct_id_count(const DirGraph& graph, std::string_view type) {
  const auto ids = current_id_index(graph, type, nullptr);
  if (ids == nullptr) return std::nullopt;
  return ids->size();
}

void for_each_node_pair_by_id(const DirGraph& from, const DirGraph& to, std::string_view type,
                              absl::FunctionRef<void(storage::NodeIndex from_node, storage::NodeIndex to_node)> visit) {
  const auto from_ids = current_id_index(from, type, nullptr);
  const auto to_ids = current_id_index(to, type, nullptr);
  // A caller can't tell a type that one graph does not hold from two graphs with no id in common:
  // both give no visits.
  if (from_ids == nullptr || to_ids == nullptr) return;
  // Walks one index and looks each id up in the other, so ids found only in `to` are passed over.
  // With ids 1, 2, 3 in `from` and 2, 3, 4 in `to`, visit runs for 2 and 3. Each node index of a
  // pair is valid only in its own graph.
  from_ids->for_each([&](const datatypes::Value& id, storage::NodeIndex node) {
    if (const auto other = to_ids->find(id)) visit(node, *other);
  });
}

SourceStamp graph_source_stamp(const DirGraph& graph) {
  const Provenance& provenance = DirGraphBuilder::provenance(graph);
  // The values are matched to the fields of SourceStamp by position, so the order here must follow
  // its declaration. Four of the five are optional strings, and two of them swapped would still
  // compile.
  return SourceStamp{provenance.source_root, provenance.source_fingerprint, provenance.source_dialect,
                     provenance.source_build_version, provenance.source_options};
}

void set_graph_source_stamp(DirGraph& graph, SourceStamp stamp) {
  Provenance& provenance = DirGraphBuilder::provenance(graph);
  // Nothing is merged: a field left unset in the stamp clears the one the graph held. To change a
  // single field, read the stamp with graph_source_stamp, edit it and set it back.
  provenance.source_root = std::move(stamp.root);
  provenance.source_fingerprint = stamp.fingerprint;
  provenance.source_dialect = std::move(stamp.dialect);
  provenance.source_build_version = std::move(stamp.build_version);
  provenance.source_options = std::move(stamp.options);
}

std::vector<std::string> graph_build_diagnostics(const DirGraph& graph, std::string_view kind) {
  std::vector<std::string> messages;
  const auto& info = DirGraphBuilder::provenance(graph).build_info;
  // No build record and a record without messages of this kind both give an empty list.
  if (!info) return messages;
  for (const schema::RecordedDiagnostic& diagnostic : info->diagnostics) {
    // Only the kind is compared, so a diagnostic of any group is returned if its kind matches.
    if (diagnostic.kind == kind) messages.push_back(diagnostic.message);
  }
  return messages;
}

void record_graph_build_diagnostics(DirGraph& graph, std::string_view kind, std::span<const std::string> messages) {
  // Returning before the record is created keeps a graph without build information that way when
  // there is nothing to report.
  if (messages.empty()) return;
  auto& info = DirGraphBuilder::provenance(graph).build_info;
  if (!info) info.emplace();
  // Messages are appended as they come, so recording the same one twice lists it twice.
  for (const std::string& message : messages) {
    info->diagnostics.push_back(schema::RecordedDiagnostic{schema::DiagnosticGroup::DataShape, std::string(kind), message});
  }
  // The group's count grows by exactly the number of entries appended above, which keeps the two
  // in step: a count of 2 and three new messages give 5.
  info->summary[schema::DiagnosticGroup::DataShape] += messages.size();
}

void graph_set_node_property(DirGraph& graph, storage::NodeIndex node, storage::InternedKey key,
                             datatypes::Value value) {
  storage::storage_set_node_property(graph_backend_for_write(graph), node, key, std::move(value));
}

void graph_set_node_title(DirGraph& graph, storage::NodeIndex node, datatypes::Value title) {
  storage::storage_set_node_title(graph_backend_for_write(graph), node, std::move(title));
}

void graph_remove_node_property(DirGraph& graph, storage::NodeIndex node, storage::InternedKey key) {
  storage::storage_remove_node_property(graph_backend_for_write(graph), node, key);
}

storage::EdgeRecord* graph_edge_record_mut(DirGraph& graph, storage::EdgeIndex edge) {
  return storage::storage_edge_weight_mut(graph_backend_for_write(graph), edge);
}

void graph_extend_node_type(DirGraph& graph, std::string_view type, std::span<const storage::InternedKey> keys,
                            std::map<std::string, std::string, std::less<>> dtypes) {
  // The interned keys go to the type's schema and the named dtypes to its metadata, two separate
  // records, so the caller passes the same properties in both arguments.
  extend_graph_type_schema(graph, type, keys);
  merge_node_type_metadata(graph, type, std::move(dtypes));
}

std::expected<std::uint64_t, std::string> graph_create_equality_index(DirGraph& graph, std::string_view type,
                                                                      std::string_view property) {
  // Of the three index declarations here, only this one can be refused; the error text is handed
  // on unchanged. On success the count is of distinct values: 100 nodes sharing 4 values give 4,
  // where a range index would count nodes.
  auto built = create_property_index(graph, type, property);
  if (!built) return std::unexpected(std::move(built.error()));
  return built->count;
}

std::uint64_t graph_create_range_index(DirGraph& graph, std::string_view type, std::string_view property) {
  return create_range_index(graph, type, property);
}

std::uint64_t graph_create_composite_index(DirGraph& graph, std::string_view type,
                                           std::span<const std::string> properties) {
  return create_composite_index(graph, type, properties);
}

}  // namespace tessel::graph::dir_graph
