#pragma once

#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

// A node's property by the name a statement uses: the name is seen through the type's field aliases, then
// read as the stored property, or else as one of the virtual names: "id" and "title" (the node's own
// fields, kept in the id and title columns of a column-backed node), "node_type", "label" and "type" (the
// type name), "name" (the title), and the spatial names of the type's spatial configuration. Null when the
// node has nothing under the name. A type key unknown to the interner is an internal fault.
datatypes::Value node_property_by_name(const DirGraph& graph, const storage::NodeProperties& node,
                                       std::string_view name);

// The same after the alias step, for callers that resolved and hashed the name already. Stored properties
// are read first, so ordinary names never pay for the virtual ones.
datatypes::Value node_property_by_hash(const DirGraph& graph, const storage::NodeProperties& node,
                                       std::string_view canonical_name, InternedKey key);

// Whether the name reads as the stored property of that name on every node type of the graph: it is no
// virtual name and no type's id or title alias. Aliases change only through writes, so an answer holds for
// as long as the graph's generation does.
bool name_reads_as_stored(const DirGraph& graph, std::string_view name);

// A node's property for a caller that holds the name's key and the answer of `name_reads_as_stored` for it:
// a stored name reads by key, borrowing what the store holds (a spatial stand-in is asked only when nothing
// is stored under it); any other name reads as `node_property_by_name` reads it. Absent (or a stored null)
// when the node has nothing under the name.
storage::PropertyRead node_property_read(const DirGraph& graph, const storage::NodeProperties& node,
                                         std::string_view name, InternedKey key, bool reads_as_stored);

// Strips the statement identity from relationships inside a result value, at any depth.
void clear_result_incarnations(datatypes::Value& value);

}  // namespace tessel::graph::dir_graph
