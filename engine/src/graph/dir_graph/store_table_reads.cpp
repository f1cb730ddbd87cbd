/*
 * Looks up the per-type tables and the vacuum and spill settings through
 * `DirGraphBuilder::store_tables`. Tables behind a shared handle come back as plain pointers that
 * hold no share of them, so a pointer must not be kept across a write that replaces or privatises
 * its table.
 */
#include "graph/dir_graph/store_table_reads.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {

const TypeSchemaMap* graph_type_schemas(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).type_schemas.get();
}

const NodeTypeMetadata* graph_node_type_metadata(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).node_type_metadata.get();
}

const ConnectionTypeMetadata* graph_connection_type_metadata(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).connection_type_metadata.get();
}

const TypeNameMapping* graph_parent_types(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).parent_types.get();
}

// Stops at the first type that records one of the three names, and answers false when no type is
// recorded. Unlike `graph_node_type_metadata`, which can pass a null on, this dereferences the
// handle, so the metadata table must exist.
bool graph_any_type_has_label_like_property(const DirGraph& graph) noexcept {
  for (const auto& [type, properties] : *DirGraphBuilder::store_tables(graph).node_type_metadata) {
    for (const char* name : {"type", "node_type", "label"}) {
      if (properties.contains(name)) return true;
    }
  }
  return false;
}

const hashing::FlatHashSet<InternedKey>& graph_connection_types(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).connection_types;
}

std::optional<double> graph_auto_vacuum_threshold(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).auto_vacuum_threshold;
}

std::optional<std::uint64_t> graph_column_memory_budget(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).column_memory_budget;
}

const std::optional<std::filesystem::path>& graph_spill_dir(const DirGraph& graph) noexcept {
  return DirGraphBuilder::store_tables(graph).spill_dir;
}

}  // namespace tessel::graph::dir_graph
