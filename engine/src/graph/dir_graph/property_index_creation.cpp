#include "graph/dir_graph/property_index_creation.hpp"

#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_registry.hpp"

namespace tessel::graph::dir_graph {

// Persistent indexes live in the disk storage, which this engine does not have yet: every index created or
// dropped here is the container's in-memory equality index.

std::expected<PropertyIndexBuild, std::string> create_property_index(DirGraph& graph, std::string_view node_type,
                                                                     std::string_view property) {
  if (auto warning = graph.secondary_label_index_warning(node_type)) return std::unexpected(std::move(*warning));
  const std::uint64_t count = build_equality_index(graph, node_type, property);
  capture_index_declaration(graph, node_type, property, true, storage::IndexDeclarationKind::Equality);
  return PropertyIndexBuild{count, false};
}

std::expected<bool, std::string> drop_property_index(DirGraph& graph, std::string_view node_type,
                                                     std::string_view property) {
  leave_deferred_index_state(graph);
  if (graph.indexes.property_indices.erase(PropertyIndexKey{std::string(node_type), std::string(property)}) == 0) {
    return false;
  }
  capture_index_declaration(graph, node_type, property, false, storage::IndexDeclarationKind::Equality);
  return true;
}

bool drop_range_index(DirGraph& graph, std::string_view node_type, std::string_view property) {
  leave_deferred_index_state(graph);
  if (graph.indexes.range_indices.erase(PropertyIndexKey{std::string(node_type), std::string(property)}) == 0) {
    return false;
  }
  capture_index_declaration(graph, node_type, property, false, storage::IndexDeclarationKind::Range);
  return true;
}

std::optional<std::string> persistent_index_bundle_error(const DirGraph&, std::string_view, std::string_view) {
  // A disk graph answers as a graph in memory: its indexes are the container's in-memory ones (built by
  // reading the nodes through the storage), and no persistent bundle is ever written beside its files, so
  // there is none whose state could conflict with the declaration.
  return std::nullopt;
}

}  // namespace tessel::graph::dir_graph
