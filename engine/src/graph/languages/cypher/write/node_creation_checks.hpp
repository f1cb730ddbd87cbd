#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "graph/dir_graph/dir_graph.hpp"

// Refusals of a node CREATE is about to write that depend on the graph's declarations rather than on the
// node's own values: an abstract ontology class, and a schema the graph holds locked.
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

}  // namespace tessel::graph::languages::cypher::write
