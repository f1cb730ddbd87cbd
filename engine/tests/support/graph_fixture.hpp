#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "datatypes/value.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::testing {

// Builds a graph for a test through the container's public writes only, the roads a CREATE statement and the
// schema statements take: a node becomes a row of its type's columns, listed under its type and its id; an
// edge notes its connection type; a declaration goes into the graph's catalogue. A test set up this way keeps
// working when the container's records move behind its interface, which a test that fills the records by hand
// does not.
class GraphFixture {
 public:
  using Props = std::vector<std::pair<std::string, datatypes::Value>>;

  GraphFixture() : graph_(graph::dir_graph::DirGraph::new_empty()) {}

  graph::dir_graph::NodeIndex node(std::string_view type, datatypes::Value id, const Props& props = {},
                                   datatypes::Value title = datatypes::Value::null()) {
    datatypes::PropMap properties;
    for (const auto& [name, value] : props) properties.insert(name, value);
    const graph::dir_graph::NodeIndex node =
        graph::dir_graph::graph_add_node(graph_, id, std::move(title), type, std::move(properties));
    graph_add_to_type_index(graph_, type, node);
    graph_index_node_id(graph_, type, id, node, nullptr);
    index_new_node(graph_, type, node);
    return node;
  }

  graph::storage::EdgeIndex edge(graph::dir_graph::NodeIndex from, graph::dir_graph::NodeIndex to,
                                 std::string_view type, const Props& props = {}) {
    graph::storage::EdgeRecord record;
    record.connection_type = graph_intern(graph_, type);
    for (const auto& [name, value] : props) record.properties.emplace_back(graph_intern(graph_, name), value);
    const graph::storage::EdgeIndex edge = graph_add_edge(graph_, from, to, std::move(record));
    graph::dir_graph::invalidate_edge_caches(graph_);
    return edge;
  }

  GraphFixture& not_null(std::string_view type, std::string_view property) {
    graph::dir_graph::graph_catalogue_for_write(graph_).declare_not_null_constraint(type, property);
    return *this;
  }
  GraphFixture& property_type(std::string_view type, std::string_view property, graph::schema::PropertyType declared) {
    graph::dir_graph::graph_catalogue_for_write(graph_).declare_property_type_constraint(type, property, declared);
    return *this;
  }
  GraphFixture& rel_not_null(std::string_view connection_type, std::string_view property) {
    graph::dir_graph::graph_catalogue_for_write(graph_).declare_rel_not_null_constraint(connection_type, property);
    return *this;
  }
  GraphFixture& rel_property_type(std::string_view connection_type, std::string_view property,
                                  graph::schema::PropertyType declared) {
    graph::dir_graph::graph_catalogue_for_write(graph_).declare_rel_property_type_constraint(connection_type, property, declared);
    return *this;
  }
  // Gives the node a secondary label, as SET n:Label does; false when the node already carries it (or has it as
  // its type).
  bool label(graph::dir_graph::NodeIndex node, std::string_view name) {
    return graph::dir_graph::add_node_label(graph_, node, graph_intern(graph_, name));
  }
  // Replaces the declared ontology; the gate tables follow it.
  GraphFixture& ontology(std::shared_ptr<const graph::ontology::OntologyStore> store) {
    graph::dir_graph::install_graph_ontology(graph_, std::move(store));
    return *this;
  }

  graph::dir_graph::DirGraph& graph() noexcept { return graph_; }
  const graph::dir_graph::DirGraph& graph() const noexcept { return graph_; }

 private:
  graph::dir_graph::DirGraph graph_;
};

}  // namespace tessel::testing
