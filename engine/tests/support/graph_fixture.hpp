#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::ontology {
class OntologyStore;
}

namespace tessel::testing {

// Builds a graph for a test through the container's public writes only, the roads a CREATE statement and the
// schema statements take: a node becomes a row of its type's columns, listed under its type and its id; an
// edge notes its connection type; a declaration goes into the graph's catalogue. A test set up this way keeps
// working when the container's records move behind its interface, which a test that fills the records by hand
// does not. The graph is held through the shared handle and the bodies live in the test-support library, so a
// test using the fixture does not include the container's definition.
class GraphFixture {
 public:
  using Props = std::vector<std::pair<std::string, datatypes::Value>>;

  GraphFixture();
  // One fixture, one graph: a copy would share the handle, and a write through either would show in both.
  GraphFixture(const GraphFixture&) = delete;
  GraphFixture& operator=(const GraphFixture&) = delete;

  graph::dir_graph::NodeIndex node(std::string_view type, datatypes::Value id, const Props& props = {},
                                   datatypes::Value title = datatypes::Value::null());

  graph::storage::EdgeIndex edge(graph::dir_graph::NodeIndex from, graph::dir_graph::NodeIndex to,
                                 std::string_view type, const Props& props = {});

  GraphFixture& not_null(std::string_view type, std::string_view property);
  GraphFixture& property_type(std::string_view type, std::string_view property, graph::schema::PropertyType declared);
  GraphFixture& rel_not_null(std::string_view connection_type, std::string_view property);
  GraphFixture& rel_property_type(std::string_view connection_type, std::string_view property,
                                  graph::schema::PropertyType declared);
  // Gives the node a secondary label, as SET n:Label does; false when the node already carries it (or has it as
  // its type).
  bool label(graph::dir_graph::NodeIndex node, std::string_view name);
  // Replaces the declared ontology; the gate tables follow it.
  GraphFixture& ontology(std::shared_ptr<const graph::ontology::OntologyStore> store);

  graph::dir_graph::DirGraph& graph() noexcept { return *graph_; }
  const graph::dir_graph::DirGraph& graph() const noexcept { return *graph_; }

 private:
  // Never null, and held by this fixture alone.
  graph::dir_graph::SharedGraph graph_;
};

}  // namespace tessel::testing
