/*
 * Searches values for node references by walking down through their containers, and applies the
 * same search to the composite entries of an overflow record.
 */
#include "graph/storage/column_store/node_refs.hpp"

#include <algorithm>

#include "graph/storage/column_store/overflow_record.hpp"

namespace tessel::graph::storage::column_store {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

bool map_has_node_refs(const datatypes::PropMap& map) {
  return std::any_of(map.begin(), map.end(), [](const auto& entry) { return contains_node_refs(entry.second); });
}

}  // namespace

bool contains_node_refs(const Value& value) {
  switch (value.kind()) {
    case ValueKind::NodeRef: return true;
    // The function is its own predicate here, so nested lists recurse; an empty list gives false.
    case ValueKind::List: return std::any_of(value.as_list().begin(), value.as_list().end(), contains_node_refs);
    case ValueKind::Map: return map_has_node_refs(value.as_map());
    // A node value is not itself a reference, so only its properties count; relationships and
    // paths are treated alike.
    case ValueKind::Node: return map_has_node_refs(value.as_node().properties);
    case ValueKind::Relationship: return map_has_node_refs(value.as_relationship().properties);
    case ValueKind::Path: {
      const auto& path = value.as_path();
      return std::any_of(path.nodes.begin(), path.nodes.end(), [](const auto& n) { return map_has_node_refs(n.properties); }) ||
             std::any_of(path.rels.begin(), path.rels.end(), [](const auto& r) { return map_has_node_refs(r.properties); });
    }
    default: return false;
  }
}

// Scalar entries are passed over undecoded, since no scalar tag decodes to a node reference.
bool overflow_record_has_node_refs(std::span<const std::uint8_t> record) {
  return overflow_record_for_each(record, contains_node_refs);
}

}  // namespace tessel::graph::storage::column_store
