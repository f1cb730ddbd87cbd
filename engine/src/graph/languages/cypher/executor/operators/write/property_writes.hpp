#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// The single writes SET and REMOVE make on one entity. Each is checked against the graph's constraints
// before it changes anything, keeps the property, uniqueness and composite indexes in step, and counts
// itself. On a node the id is immutable, and `name` and the title are coupled: writing `name` sets the
// title too, and removing either clears both. Writing Null removes the property.
namespace tessel::graph::languages::cypher::write {

inline constexpr std::string_view kImmutableIdText = "Cannot SET node id \u2014 it is immutable";

Status set_node_property(const WriteClauseContext& ctx, NodeIndex node, std::string_view name,
                         const datatypes::Value& value);
// The write itself, once its checks have passed: storage, title, the type's schema and recorded kinds, and
// the property indexes. Counts nothing; `canonical` is the property's own name, not an alias.
void store_node_property(dir_graph::DirGraph& graph, std::string_view type, NodeIndex node, std::string_view canonical,
                         const datatypes::Value& value);
Status remove_node_property(const WriteClauseContext& ctx, NodeIndex node, std::string_view name);
// Names of the node's own properties that `SET n = {...}` replaces (the engine-owned names are not among them).
std::vector<std::string> node_property_names(const WriteClauseContext& ctx, NodeIndex node);

Status set_relationship_property(const WriteClauseContext& ctx, EdgeIndex edge, std::string_view name,
                                 const datatypes::Value& value);
std::vector<std::string> relationship_property_names(const WriteClauseContext& ctx, EdgeIndex edge);

}  // namespace tessel::graph::languages::cypher::write
