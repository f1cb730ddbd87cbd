#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/type_metadata.hpp"
#include "graph/schema/connection_type_info.hpp"

// A graph's type tables set up for a test through the write a load makes (`graph_install_type_tables`): the
// tables are replaced whole, one of them by the test's and the others by what the graph already holds, so a
// later read sees the tables as a graph saved with them would open. The bodies live in the test-support
// library, so that a test including this header does not include the container's definition.
namespace tessel::testing {

// Each node type's property kinds, as batches record them.
void install_node_type_metadata(graph::dir_graph::DirGraph& graph, graph::dir_graph::NodeTypeMetadata metadata);

// The connection types' endpoint and property types, as a build records them.
void install_connection_type_metadata(graph::dir_graph::DirGraph& graph,
                                      graph::dir_graph::ConnectionTypeMetadata metadata);

// Each node type's id and title fields, where a batch named others than "id" and "title". The load drops a
// title alias that names "id" or the type's id field.
void install_id_field_aliases(graph::dir_graph::DirGraph& graph, graph::dir_graph::TypeNameMapping aliases);
void install_title_field_aliases(graph::dir_graph::DirGraph& graph, graph::dir_graph::TypeNameMapping aliases);

// Each supporting node type's parent type.
void install_parent_types(graph::dir_graph::DirGraph& graph, graph::dir_graph::TypeNameMapping parents);

}  // namespace tessel::testing
