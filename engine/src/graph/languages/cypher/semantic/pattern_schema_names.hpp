#pragma once

#include <expected>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The node labels and inline property keys a statement's patterns write, compared with what the graph
// records, so that a typo fails before the statement runs instead of silently matching nothing. Labels are
// checked only under a locked schema; the property keys of a typed node always, against its recorded
// properties (a type with none recorded takes any key). Relationship types and properties, and property
// reads in expressions, are not examined here. A graph that records no node type is not checked at all.
namespace tessel::graph::languages::cypher::semantic {

std::expected<void, error::EngineError> check_pattern_schema_names(const CypherQuery& query,
                                                                   const dir_graph::DirGraph& graph);

// Whether the property is known for the node type: one of the always-present keys, a recorded property, a
// valid-time bound of the type or a field its declared node schema names. An unrecorded type takes any key.
// Otherwise the UnknownProperty error with a did-you-mean hint over the recorded properties.
std::expected<void, error::EngineError> check_node_property(std::string_view node_type, std::string_view property,
                                                            const dir_graph::DirGraph& graph);

// The valid-time bounds of the type and the fields its declared node schema names.
bool is_declared_node_property(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property);

// Nodes of the type hold the property although the recorded properties do not list it: a SET wrote it (the
// type's column schema grows with every write), or the name is the type's alias of its id or title.
bool stored_for_type(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property);

// Whether the graph records any node type: in its metadata or in its type index.
bool graph_records_node_types(const dir_graph::DirGraph& graph);

// A node type of the metadata or the type index, or a secondary label.
bool is_known_label(const dir_graph::DirGraph& graph, std::string_view label);

}  // namespace tessel::graph::languages::cypher::semantic
