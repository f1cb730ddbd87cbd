#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "datatypes/value.hpp"
#include "graph/storage/column_store_ref.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/property_name.hpp"
#include "graph/storage/property_read.hpp"
#include "graph/storage/scan/str_view.hpp"

namespace tessel::graph::storage {

class GraphBackend;

// The borrowed view of one node through which every property read goes. A column-backed record carries the
// store of its node type and its row; a record with its own property map carries no store (nor does a
// column-backed record whose type has no registered store: its column properties read as absent). A view
// lives only while the caller holds the graph for reading.
struct NodeProperties {
  const NodeRecord* record = nullptr;
  const column_store::ColumnStore* store = nullptr;
  std::uint32_t row = 0;
};

// An owned copy of a node for callers outside the storage.
struct OwnedNodeRecord {
  std::string node_type;
  datatypes::Value id;
  datatypes::Value title;
  datatypes::PropMap properties;
};

std::optional<NodeProperties> storage_node_view(const GraphBackend& backend, NodeIndex node);
// Owned reads through the node's view; none for a node that is not live.
std::optional<datatypes::Value> storage_node_id(const GraphBackend& backend, NodeIndex node);
std::optional<datatypes::Value> storage_node_title(const GraphBackend& backend, NodeIndex node);
std::optional<datatypes::Value> storage_node_property(const GraphBackend& backend, NodeIndex node, InternedKey key);

// Reading by key: the store's row when the view has a store, else the record's own map.
PropertyRead node_properties_read(const NodeProperties& view, InternedKey key);
std::optional<datatypes::Value> node_properties_get(const NodeProperties& view, InternedKey key);
PropertyRead node_properties_get_by_name(const NodeProperties& view, const PropertyName& name);
// As by name, except that "title" and "id" read the node's own fields.
PropertyRead node_properties_field_by_name(const NodeProperties& view, const PropertyName& name);
// The record's title unless it is Null and the view has a store; then the row's title cell when it has one.
PropertyRead node_view_title(const NodeProperties& view);
// The same for the id (a mapped base is asked before the id column).
PropertyRead node_view_id(const NodeProperties& view);

// As `node_properties_field_by_name`, and when the property is absent: "name" reads the title; "type",
// "label" and "node_type" give the node type's name. A stored property of those names wins.
PropertyRead node_record_property(const NodeProperties& view, const PropertyName& name,
                                  std::string_view node_type_name);
// The text form of the same reads, for text indexing and matching: borrowed wherever the text is stored as
// text; "present but not a string" for a value of another kind.
column_store::StrView node_text_property_str(const NodeProperties& view, const PropertyName& name,
                                             std::string_view node_type_name);

std::vector<std::pair<InternedKey, datatypes::Value>> node_properties_entries(const NodeProperties& view);
// The entries by name; an entry whose key is not registered is left out.
std::vector<std::pair<std::string, datatypes::Value>> node_properties_named(const NodeProperties& view,
                                                                            const StringInterner& interner);
datatypes::PropMap node_properties_to_map(const NodeProperties& view, const StringInterner& interner);
OwnedNodeRecord node_properties_to_node_record(const NodeProperties& view, const StringInterner& interner);

// The node type's name and the node's id, or none for a node that does not exist.
std::optional<std::pair<std::string, datatypes::Value>> node_type_and_id(const GraphBackend& backend, NodeIndex node,
                                                                         const StringInterner& interner);

}  // namespace tessel::graph::storage
