#include "graph/dir_graph/property_index_creation.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/index_declarations.hpp"
#include "graph/dir_graph/index_predicates.hpp"
#include "graph/dir_graph/index_registry.hpp"

namespace tessel::graph::dir_graph {

// Every index created here is the container's in-memory equality index, on disk graphs too: a save writes
// its persisted bundle, and an open serves that bundle in its place (persisted_equality.hpp). A create
// replaces a served bundle with the build; a drop removes either.

std::expected<PropertyIndexBuild, std::string> create_property_index(DirGraph& graph, std::string_view node_type,
                                                                     std::string_view property) {
  if (auto warning = secondary_label_index_warning(graph, node_type)) return std::unexpected(std::move(*warning));
  const std::uint64_t count = build_equality_index(graph, node_type, property);
  capture_index_declaration(graph, node_type, property, true, storage::IndexDeclarationKind::Equality);
  return PropertyIndexBuild{count, false};
}

std::expected<bool, std::string> drop_property_index(DirGraph& graph, std::string_view node_type,
                                                     std::string_view property) {
  leave_deferred_index_state(graph);
  const PropertyIndexKey key{std::string(node_type), std::string(property)};
  const bool built = DirGraphBuilder::indexes(graph).property_indices.erase(key) != 0;
  const bool persisted = DirGraphBuilder::indexes(graph).persisted_equality.erase(key) != 0;
  if (!built && !persisted) return false;
  capture_index_declaration(graph, node_type, property, false, storage::IndexDeclarationKind::Equality);
  return true;
}

bool drop_range_index(DirGraph& graph, std::string_view node_type, std::string_view property) {
  leave_deferred_index_state(graph);
  if (DirGraphBuilder::indexes(graph).range_indices.erase(
          PropertyIndexKey{std::string(node_type), std::string(property)}) == 0) {
    return false;
  }
  capture_index_declaration(graph, node_type, property, false, storage::IndexDeclarationKind::Range);
  return true;
}

std::optional<std::string> persistent_index_bundle_error(const DirGraph&, std::string_view, std::string_view) {
  // A disk graph's persisted bundle is only ever the image of the container's own index of the pair, written
  // by a save and replaced or dropped with it, so there is none whose state could conflict with the
  // declaration.
  return std::nullopt;
}

}  // namespace tessel::graph::dir_graph
