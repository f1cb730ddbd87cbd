/*
 * Answers whether a property of a node type or connection type may take its write form, which
 * holds only when no rule covers that property. Each function tests the schema's declared types,
 * then the type constraints, then the bounds, and says no at the first match. Both only read the
 * graph.
 */
#include "graph/mutation/row_value_form.hpp"

#include <algorithm>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/mutation/valid_time_rows.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::mutation {
namespace {

// A type with no entry at all is unconstrained.
bool constrained(const schema::PropertyTypeConstraints& constraints, std::string_view type,
                 std::string_view property) {
  const auto found = constraints.find(type);
  return found != constraints.end() && found->second.contains(property);
}

}  // namespace

bool node_property_takes_write_form(const dir_graph::DirGraph& graph, std::string_view node_type,
                                    std::string_view property) {
  if (const auto& schema = graph_catalogue(graph).schema_definition()) {
    const auto node = schema->node_schemas.find(node_type);
    if (node != schema->node_schemas.end() && node->second.field_types.contains(property)) return false;
  }
  if (constrained(graph_catalogue(graph).ddl_property_type_constraints(), node_type, property)) return false;
  // Membership anywhere in a composite key is enough: a unique index over email and country makes
  // both answer no. Every index is scanned because the search is by member property, not by whole
  // key.
  for (const auto& [key, index] : dir_graph::graph_unique_indices(graph)) {
    if (key.node_type == node_type && std::find(key.properties.begin(), key.properties.end(), property) != key.properties.end()) {
      return false;
    }
  }
  return !is_node_batch_bound(graph, node_type, property);
}

// Unlike the node test, no unique indexes are consulted here.
bool edge_property_takes_write_form(const dir_graph::DirGraph& graph, std::string_view connection_type,
                                    std::string_view property) {
  if (const auto& schema = graph_catalogue(graph).schema_definition()) {
    const auto connection = schema->connection_schemas.find(connection_type);
    if (connection != schema->connection_schemas.end() && connection->second.property_types.contains(property)) {
      return false;
    }
  }
  if (constrained(graph_catalogue(graph).rel_ddl_property_type_constraints(), connection_type, property)) return false;
  return !is_connection_bound(graph, connection_type, property);
}

}  // namespace tessel::graph::mutation
