#include <algorithm>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/parallel/parallel_for.hpp"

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

hashing::FlatHashSet<InternedKey> edge_connection_types(const storage::StableGraph& slots, unsigned threads) {
  using Types = hashing::FlatHashSet<InternedKey>;
  Types types;
  for (const Types& range : parallel::gather_ranges_parallel<Types>(
           slots.edge_slot_count(), threads, [&](std::size_t e, Types& found) {
             if (const storage::EdgeRecord* record = slots.edge(static_cast<storage::EdgeIndex>(e))) {
               found.insert(record->connection_type);
             }
           })) {
    types.insert(range.begin(), range.end());
  }
  return types;
}

bool DirGraph::has_connection_type(std::string_view connection_type) const {
  const InternedKey key = InternedKey::from_name(connection_type);
  if (!store_tables->connection_types.empty()) return store_tables->connection_types.contains(key);
  // An in-memory storage has no per-type edge list to ask, so the metadata's answer stands.
  if (!store_tables->connection_type_metadata->empty()) return store_tables->connection_type_metadata->contains(connection_type);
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

void DirGraph::collect_connection_types(unsigned threads) {
  if (!store_tables->connection_types.empty()) return;
  if (!store_tables->connection_type_metadata->empty()) {
    for (const auto& [name, info] : *store_tables->connection_type_metadata)
      store_tables->connection_types.insert(store.interner.intern(name));
    return;
  }
  if (const storage::MemoryGraph* memory = store.backend->memory_graph()) {
    store_tables->connection_types = edge_connection_types(memory->graph, threads);
    return;
  }
  // Found without edge records, so that a disk graph makes none for it.
  store_tables->connection_types = storage::storage_connection_types(*store.backend);
}

void DirGraph::record_connection_endpoint_types(std::string_view connection_type, std::string_view source_type,
                                                std::string_view target_type,
                                                hashing::FlatHashMap<std::string, std::string> property_dtypes) {
  if (const auto it = store_tables->connection_type_metadata->find(connection_type);
      it != store_tables->connection_type_metadata->end()) {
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
  for (const auto& [name, info] : *store_tables->connection_type_metadata) {
    if (info.source_types.empty()) endless.insert(name);
  }
  const std::vector<ConnectivityTriple> triples =
      endless.empty() ? std::vector<ConnectivityTriple>{} : compute_type_connectivity(*this);
  ConnectionTypeMetadata& metadata = make_private(store_tables->connection_type_metadata);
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

void DirGraph::record_connection_property_type(std::string_view connection_type, std::string_view property,
                                               std::string_view dtype) {
  if (const auto it = store_tables->connection_type_metadata->find(connection_type);
      it != store_tables->connection_type_metadata->end() && connection_property_type_is_current(it->second, property, dtype)) {
    return;
  }
  ConnectionTypeInfo& info = entry_of(make_private(store_tables->connection_type_metadata), connection_type);
  merge_connection_property_type(info.property_types, std::string(property), std::string(dtype));
}

}  // namespace tessel::graph::dir_graph
