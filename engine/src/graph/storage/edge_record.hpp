#pragma once

#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// The stored data of one edge: its properties in the order they were given (a key may repeat) and its
// connection type.
struct EdgeRecord {
  using Property = std::pair<InternedKey, datatypes::Value>;

  std::vector<Property> properties;
  InternedKey connection_type;
};

// The first non-Null value stored under `key`; an entry holding Null counts as absent.
const datatypes::Value* edge_record_property(const EdgeRecord& record, InternedKey key) noexcept;

}  // namespace tessel::graph::storage
