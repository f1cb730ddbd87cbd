/*
 * Clears the constraint violation left in the write session, then maps column names to positions,
 * but only for a batch whose rows may need values by name.
 */
#include "graph/dir_graph/node_batch_column_lookup.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"

namespace tessel::graph::dir_graph {

std::optional<ColumnLookup> node_batch_column_lookup(DirGraph& graph, std::string_view node_type,
                                                     const datatypes::DataFrame& table) {
  // Runs before the early return, so a batch that needs no lookup also starts with no violation.
  DirGraphBuilder::session(graph).constraint_violations.reset();
  // The unique-index test ignores the node type: one index on another type is enough to build the
  // map.
  const bool needed =
      !DirGraphBuilder::indexes(graph).unique_indices.empty() ||
      !schema::node_schema_field_types(DirGraphBuilder::catalog(graph).schema_definition, node_type).empty() ||
      schema::node_schema_primary_key(DirGraphBuilder::catalog(graph).schema_definition, node_type).has_value() ||
      DirGraphBuilder::catalog(graph).ddl_property_type_constraints.contains(node_type);
  if (!needed) return std::nullopt;
  ColumnLookup lookup;
  const auto& columns = table.columns();
  // A repeated name is found at its later column, as the table's own lookup finds it.
  for (std::size_t i = 0; i < columns.size(); ++i) lookup.insert_or_assign(columns[i].name, i);
  return lookup;
}

}  // namespace tessel::graph::dir_graph
