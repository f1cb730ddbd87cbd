#pragma once

#include <span>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::storage {

// The facts of an edge still in storage, as pattern matching holds them.
struct StoredEdgeFacts {
  InternedKey connection_type;
  NodeIndex start = kNoIndex;
  NodeIndex end = kNoIndex;
  EdgeIndex edge = kNoIndex;
};

// A property of a stored edge: the first entry under the name's key that is not Null, else the built-in
// key of that name. The connection type must be registered in the interner (a fault otherwise).
datatypes::Value edge_property_value(const GraphBackend& backend, const StringInterner& interner,
                                     const StoredEdgeFacts& edge, std::span<const EdgeRecord::Property> entries,
                                     const PropertyName& name);

// A property of a relationship value: its stored property when present and not Null, else the built-in key.
datatypes::Value rel_value_property(const GraphBackend& backend, const datatypes::RelValue& relationship,
                                    std::string_view name);

// The built-in keys of a relationship, matched exactly: "id" gives the edge index; "type" and
// "connection_type" the type's name; "start"/"start_id" and "end"/"end_id" the endpoint's id value (not the
// node). Any other name gives Null.
datatypes::Value relationship_value_key(const GraphBackend& backend, std::string_view name, std::string_view type_name,
                                        EdgeIndex edge, NodeIndex start, NodeIndex end);

// The node's id value; Null for a node that does not exist.
datatypes::Value node_id_value(const GraphBackend& backend, NodeIndex node);

}  // namespace tessel::graph::storage
