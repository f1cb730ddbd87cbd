#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_store.hpp"
#include "graph/dir_graph/type_metadata.hpp"

namespace tessel::graph::dir_graph {

// The store's tables as the planner, the checks, the writers and the description read them: the type schemas,
// the node and connection types' metadata, the parent types, the connection types seen on the edges and the
// settings of vacuuming and spilling. Each runs once per statement or write, never per row; a unit that needs
// nothing else of the graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it. The
// tables are changed through the container's own writes (`install_type_tables`, `merge_node_type_metadata`, ...).

// ---- the per-type tables (null when the graph records none) ----
const TypeSchemaMap* graph_type_schemas(const DirGraph& graph) noexcept;
const NodeTypeMetadata* graph_node_type_metadata(const DirGraph& graph) noexcept;
const ConnectionTypeMetadata* graph_connection_type_metadata(const DirGraph& graph) noexcept;
const TypeNameMapping* graph_parent_types(const DirGraph& graph) noexcept;
// Whether any node type records a property named "type", "node_type" or "label" (a read of such a name may
// then mean the stored property rather than the node's type).
bool graph_any_type_has_label_like_property(const DirGraph& graph) noexcept;
// Empty until collected (`collect_connection_types`).
const hashing::FlatHashSet<InternedKey>& graph_connection_types(const DirGraph& graph) noexcept;

// ---- the settings of vacuuming and spilling ----
std::optional<double> graph_auto_vacuum_threshold(const DirGraph& graph) noexcept;
// Null: no ceiling.
std::optional<std::uint64_t> graph_column_memory_budget(const DirGraph& graph) noexcept;
// Set once node columns have spilled to disk.
const std::optional<std::filesystem::path>& graph_spill_dir(const DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph
