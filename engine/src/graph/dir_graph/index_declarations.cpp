/*
 * Pairs each index build with a record of the request, so that a recording storage learns of the
 * declaration. The build runs first and its count is returned; the capture then copies the names
 * into a change of its own, which outlives the caller's views.
 */
#include "graph/dir_graph/index_declarations.hpp"

#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_writes.hpp"

namespace tessel::graph::dir_graph {

void capture_index_declaration(DirGraph& graph, std::string_view node_type, std::span<const std::string> properties,
                               bool created, storage::IndexDeclarationKind kind) {
  storage::capture_payload(
      graph_backend_for_write(graph),
      storage::IndexDeclarationChange{std::string(node_type), {properties.begin(), properties.end()}, created, kind});
}

void capture_index_declaration(DirGraph& graph, std::string_view node_type, std::string_view property, bool created,
                               storage::IndexDeclarationKind kind) {
  storage::capture_payload(graph_backend_for_write(graph), storage::IndexDeclarationChange{
                                                    std::string(node_type), {std::string(property)}, created, kind});
}

std::uint64_t create_range_index(DirGraph& graph, std::string_view type, std::string_view property) {
  const std::uint64_t count = build_range_index(graph, type, property);
  capture_index_declaration(graph, type, property, true, storage::IndexDeclarationKind::Range);
  return count;
}

std::uint64_t create_composite_index(DirGraph& graph, std::string_view type, std::span<const std::string> properties) {
  // The build sorts a copy of the names for its key, so the span handed to the capture afterwards
  // still has the caller's order.
  const std::uint64_t count = build_composite_index(graph, type, properties);
  capture_index_declaration(graph, type, properties, true, storage::IndexDeclarationKind::Composite);
  return count;
}

}  // namespace tessel::graph::dir_graph
