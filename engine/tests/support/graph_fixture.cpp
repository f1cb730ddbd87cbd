/*
 * Fills an empty graph through the container's write functions, so tests get nodes, edges,
 * constraints, labels and an ontology without touching its records. Names for edge types, edge
 * properties and labels are interned in the graph first, while node types and node property names
 * are passed as text. Adding a node or an edge takes follow-up calls that keep the indexes and
 * caches in step with the stored element. The constraint and ontology methods return the fixture
 * so that calls can be chained.
 */
#include "support/graph_fixture.hpp"

#include "datatypes/prop_map.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/edge_record.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::testing {

using graph::dir_graph::NodeIndex;

GraphFixture::GraphFixture() : graph_(new_empty_graph()) {}

NodeIndex GraphFixture::node(std::string_view type, datatypes::Value id, const Props& props, datatypes::Value title) {
  datatypes::PropMap properties;
  for (const auto& [name, value] : props) properties.insert(name, value);
  // The id is passed without a move because the id index below needs it again; the title and
  // properties are not used afterwards and are moved.
  const NodeIndex node = graph::dir_graph::graph_add_node(*graph_, id, std::move(title), type, std::move(properties));
  // These three calls need the index that storing the node returned, so they come after it. They
  // enter the node under its type, under its id, and in the indexes that index_new_node maintains.
  graph_add_to_type_index(*graph_, type, node);
  graph_index_node_id(*graph_, type, id, node, nullptr);
  index_new_node(*graph_, type, node);
  return node;
}

graph::storage::EdgeIndex GraphFixture::edge(NodeIndex from, NodeIndex to, std::string_view type, const Props& props) {
  graph::storage::EdgeRecord record;
  record.connection_type = graph_intern(*graph_, type);
  // Each pair is appended as given, so a name listed twice in props yields two entries in the
  // record.
  for (const auto& [name, value] : props) record.properties.emplace_back(graph_intern(*graph_, name), value);
  const graph::storage::EdgeIndex edge = graph_add_edge(*graph_, from, to, std::move(record));
  // Runs after the edge is stored, so values cached from the earlier set of edges are not served
  // for the new one.
  graph::dir_graph::invalidate_edge_caches(*graph_);
  return edge;
}

GraphFixture& GraphFixture::not_null(std::string_view type, std::string_view property) {
  graph::dir_graph::graph_catalogue_for_write(*graph_).declare_not_null_constraint(type, property);
  return *this;
}

GraphFixture& GraphFixture::property_type(std::string_view type, std::string_view property,
                                          graph::schema::PropertyType declared) {
  graph::dir_graph::graph_catalogue_for_write(*graph_).declare_property_type_constraint(type, property, declared);
  return *this;
}

// Takes a connection type, where not_null takes a node type; the two go through separate catalogue
// declarations.
GraphFixture& GraphFixture::rel_not_null(std::string_view connection_type, std::string_view property) {
  graph::dir_graph::graph_catalogue_for_write(*graph_).declare_rel_not_null_constraint(connection_type, property);
  return *this;
}

GraphFixture& GraphFixture::rel_property_type(std::string_view connection_type, std::string_view property,
                                              graph::schema::PropertyType declared) {
  graph::dir_graph::graph_catalogue_for_write(*graph_).declare_rel_property_type_constraint(connection_type, property,
                                                                                           declared);
  return *this;
}

bool GraphFixture::label(NodeIndex node, std::string_view name) {
  // The name is interned before the label is added, so it gets a key even when the node already
  // carries the label and the result is false.
  return graph::dir_graph::add_node_label(*graph_, node, graph_intern(*graph_, name));
}

GraphFixture& GraphFixture::ontology(std::shared_ptr<const graph::ontology::OntologyStore> store) {
  graph::dir_graph::install_graph_ontology(*graph_, std::move(store));
  return *this;
}

}  // namespace tessel::testing
