#pragma once

#include "datatypes/value.hpp"
#include "graph/storage/edge_properties.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// The stored data of one edge: its properties in the order they were given (a key may repeat) and its
// connection type.
struct EdgeRecord {
  using Property = EdgeProperties::Property;

  EdgeProperties properties;
  InternedKey connection_type;
};
static_assert(sizeof(EdgeRecord) == 16, "an edge record is a properties handle and a connection type");

// The first non-Null value stored under `key`; an entry holding Null counts as absent.
const datatypes::Value* edge_record_property(const EdgeRecord& record, InternedKey key) noexcept;

}  // namespace tessel::graph::storage
