#include "graph/dir_graph/relationship_write_constraint.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::dir_graph {

std::optional<std::string> relationship_write_constraint_type(const DirGraph& graph, std::uint32_t edge) {
  // Relationship constraints are kept apart from node constraints: a node type that shares the connection
  // type's name must not put the relationship under its constraints.
  if (DirGraphBuilder::catalog(graph).rel_ddl_not_null_constraints.empty() &&
      DirGraphBuilder::catalog(graph).rel_ddl_property_type_constraints.empty())
    return std::nullopt;
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  if (record == nullptr) return std::nullopt;
  std::string name(graph_interner(graph).resolve(record->connection_type));
  if (!graph_catalogue(graph).connection_type_has_write_constraints(name)) return std::nullopt;
  return name;
}

}  // namespace tessel::graph::dir_graph
