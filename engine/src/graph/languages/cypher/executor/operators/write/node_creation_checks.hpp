#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// Refusals of a write that depend on the graph's declarations rather than on the written values alone: an
// abstract ontology class, and a schema the graph holds locked (for nodes CREATE makes, for node properties
// SET writes and for relationships CREATE makes).
namespace tessel::graph::languages::cypher::write {

// "'<type>' is an abstract ontology class — create one of: <concrete subclasses>", or the "cannot hold
// nodes" form when the class has no concrete subclass; none for any other type.
std::optional<std::string> check_not_abstract_class(const dir_graph::DirGraph& graph, std::string_view type);

// While the schema is locked, the node's type and properties must be known to the recorded node types or
// declared by the schema or by a valid-time declaration of the type or of one of its extra labels; none
// when the schema is not locked or the node passes.
std::optional<std::string> check_locked_schema(const dir_graph::DirGraph& graph, std::string_view type,
                                               const std::vector<std::string>& extra_labels,
                                               const datatypes::PropMap& properties);

// While the schema is locked, a property SET writes on a node of a recorded type must be one the type
// records (of the recorded kind, unless a PROPERTY TYPE constraint governs it instead) or one the schema or
// a valid-time declaration of the node's types declares. Identity and title names and nulls always pass.
std::optional<std::string> check_locked_schema_property(const dir_graph::DirGraph& graph, NodeIndex node,
                                                        std::string_view type, std::string_view property,
                                                        const datatypes::Value& value);

// While the schema is locked, a relationship must be of a recorded type, between nodes of recorded types
// that the relationship type records as its source and target types.
std::optional<std::string> check_locked_schema_relationship(const dir_graph::DirGraph& graph, std::string_view type,
                                                            NodeIndex source, NodeIndex target);

}  // namespace tessel::graph::languages::cypher::write
