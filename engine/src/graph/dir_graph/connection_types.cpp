#include <algorithm>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/slot_ranges.hpp"

namespace tessel::graph::dir_graph {
namespace {

// This abseil's string_view is its own type, so hash lookups by text convert explicitly.
absl::string_view as_key(std::string_view text) { return {text.data(), text.size()}; }

ConnectionTypeInfo& entry_of(ConnectionTypeMetadata& metadata, std::string_view connection_type) {
  const auto it = metadata.find(connection_type);
  if (it != metadata.end()) return it->second;
  return metadata.emplace(std::string(connection_type), ConnectionTypeInfo{}).first->second;
}

}  // namespace

hashing::FlatHashSet<InternedKey> edge_connection_types(const storage::SlotRanges& slots, unsigned threads) {
  using Types = hashing::FlatHashSet<InternedKey>;
  Types types;
  const auto collect = [](storage::EdgeIndex, const storage::EdgeRecord& record, Types& found) {
    found.insert(record.connection_type);
  };
  for (const Types& range : slots.gather_edges<Types>(threads, collect)) {
    types.insert(range.begin(), range.end());
  }
  return types;
}

bool graph_has_connection_type(const DirGraph& graph, std::string_view connection_type) {
  const StoreTables& tables = DirGraphBuilder::store_tables(graph);
  const GraphStore& store = DirGraphBuilder::store(graph);
  const InternedKey key = InternedKey::from_name(connection_type);
  if (!tables.connection_types.empty()) return tables.connection_types.contains(key);
  // An in-memory storage has no per-type edge list to ask, so the metadata's answer stands.
  if (!tables.connection_type_metadata->empty()) return tables.connection_type_metadata->contains(connection_type);
  // Nothing recorded the types, so the relationships themselves answer. The interner alone would also know node
  // type and property names, and a pattern over a type no relationship carries must match nothing. This walk is
  // paid only by graphs whose relationships came without metadata; writes and loads record it.
  if (!store.interner.try_resolve(key).has_value()) return false;
  auto edges = storage::storage_edge_references(*store.backend);
  while (const auto edge = edges.next()) {
    if (edge->connection_type == key) return true;
  }
  return false;
}

void collect_graph_connection_types(DirGraph& graph, unsigned threads) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  GraphStore& store = DirGraphBuilder::store(graph);
  if (!tables.connection_types.empty()) return;
  if (!tables.connection_type_metadata->empty()) {
    for (const auto& [name, info] : *tables.connection_type_metadata)
      tables.connection_types.insert(store.interner.intern(name));
    return;
  }
  if (const auto slots = storage::SlotRanges::of(*store.backend)) {
    tables.connection_types = edge_connection_types(*slots, threads);
    return;
  }
  // Found without edge records, so that a disk graph makes none for it.
  tables.connection_types = storage::storage_connection_types(*store.backend);
}

void record_graph_connection_endpoint_types(DirGraph& graph, std::string_view connection_type,
                                            std::string_view source_type, std::string_view target_type,
                                            hashing::FlatHashMap<std::string, std::string> property_dtypes) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  if (const auto it = tables.connection_type_metadata->find(connection_type);
      it != tables.connection_type_metadata->end()) {
    const ConnectionTypeInfo& info = it->second;
    const bool current =
        info.source_types.contains(as_key(source_type)) && info.target_types.contains(as_key(target_type)) &&
        std::all_of(property_dtypes.begin(), property_dtypes.end(), [&](const auto& pair) {
          return connection_property_type_is_current(info, pair.first, pair.second);
        });
    if (current) return;
  }
  // Types recorded without their ends (by older writers) get them filled from the edges the graph holds.
  hashing::FlatHashSet<std::string> endless;
  for (const auto& [name, info] : *tables.connection_type_metadata) {
    if (info.source_types.empty()) endless.insert(name);
  }
  const std::vector<ConnectivityTriple> triples =
      endless.empty() ? std::vector<ConnectivityTriple>{} : compute_type_connectivity(graph);
  ConnectionTypeMetadata& metadata = make_private(tables.connection_type_metadata);
  for (const ConnectivityTriple& triple : triples) {
    const auto it = metadata.find(triple.conn);
    if (it == metadata.end() || !endless.contains(as_key(triple.conn))) continue;
    it->second.source_types.insert(triple.src);
    it->second.target_types.insert(triple.tgt);
  }
  ConnectionTypeInfo& info = entry_of(metadata, connection_type);
  info.source_types.emplace(source_type);
  info.target_types.emplace(target_type);
  for (auto& [property, dtype] : property_dtypes) {
    merge_connection_property_type(info.property_types, property, std::move(dtype));
  }
}

void record_graph_connection_property_type(DirGraph& graph, std::string_view connection_type,
                                           std::string_view property, std::string_view dtype) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  if (const auto it = tables.connection_type_metadata->find(connection_type);
      it != tables.connection_type_metadata->end() &&
      connection_property_type_is_current(it->second, property, dtype)) {
    return;
  }
  ConnectionTypeInfo& info = entry_of(make_private(tables.connection_type_metadata), connection_type);
  merge_connection_property_type(info.property_types, std::string(property), std::string(dtype));
}

}  // namespace tessel::graph::dir_graph
