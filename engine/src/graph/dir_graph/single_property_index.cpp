#include "graph/dir_graph/single_property_index.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/property_index_creation.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::dir_graph {

std::expected<SinglePropertyIndexOutcome, std::string> create_single_property_index(DirGraph& graph,
                                                                                    std::string_view type,
                                                                                    std::string_view property) {
  // `create_property_index` refuses a name that is only a secondary label before it changes anything.
  // A persistent index on a disk graph would count as present too; the disk storage is not part of this
  // engine, so neither is the refusal of a persistent index that indexed nothing.
  std::optional<std::string> bundle_note = persistent_index_bundle_error(graph, type, property);
  const bool was_absent = !has_equality_index(graph, type, property);
  auto built = create_property_index(graph, type, property);
  if (!built) return std::unexpected(std::move(built.error()));
  const bool type_known =
      storage::disk::type_indices_get(*DirGraphBuilder::store(graph).type_indices, type).has_value() ||
      (DirGraphBuilder::catalog(graph).schema_definition &&
       DirGraphBuilder::catalog(graph).schema_definition->node_schemas.contains(type));
  return SinglePropertyIndexOutcome{std::move(bundle_note), built->persistent, was_absent,
                                    has_property_index(graph, type, property), type_known};
}

}  // namespace tessel::graph::dir_graph
