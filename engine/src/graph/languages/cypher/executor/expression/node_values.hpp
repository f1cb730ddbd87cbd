#pragma once

#include <optional>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// Graph elements bound in a row turned into values: a node's full Node value, one node property, a
// relationship value and one relationship property.
namespace tessel::graph::languages::cypher::executor::expression {

// The property names the engine owns: id, type, title, git_sha, updated_at, modified_by (case-sensitive).
bool is_reserved_property_name(std::string_view name) noexcept;

// The node's Node value: id, title and type name, its stored properties (engine-owned names skipped), the
// type's title and id aliases; labels primary type first. None when the node does not exist.
std::optional<datatypes::Value> node_value_by_index(const dir_graph::DirGraph& graph, NodeIndex node);

// One node property by the name a statement uses (aliases and virtual names applied); Null when absent or
// when the node does not exist.
datatypes::Value node_property_by_index(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view name);

// The relationship of a live edge as a value; none when the edge is gone.
std::optional<datatypes::RelValue> relationship_value(const dir_graph::DirGraph& graph, const EdgeBinding& binding);

// A stored property that is not Null, else the built-in keys: id (edge index), type and connection_type,
// start and start_id, end and end_id (the endpoint indexes a value carries); else Null.
datatypes::Value relationship_value_property(const datatypes::RelValue& rel, std::string_view name);

// The same read straight from the graph by the binding's edge index, the endpoints answered with the nodes' ids;
// Null when the edge is gone.
datatypes::Value relationship_property_by_name(const dir_graph::DirGraph& graph, const EdgeBinding& binding,
                                               std::string_view name);
// The same read with the name's key interned by the caller, once for many rows.
datatypes::Value relationship_property_by_key(const dir_graph::DirGraph& graph, const EdgeBinding& binding,
                                              std::string_view name, storage::InternedKey key);

}  // namespace tessel::graph::languages::cypher::executor::expression
