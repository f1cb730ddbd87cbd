#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <variant>

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// A node's own properties: one value per key, in no order.
using PropertyMap = hashing::FlatHashMap<InternedKey, datatypes::Value>;

// The node's row in the column store of its node type; the store is found by the record's node type.
struct ColumnRow {
  std::uint32_t row = 0;
};

// The stored data of one node on every backend. Id and title are Null when they live in the column store.
struct NodeRecord {
  datatypes::Value id;
  datatypes::Value title;
  InternedKey node_type;
  std::variant<PropertyMap, ColumnRow> properties;

  const PropertyMap* property_map() const noexcept { return std::get_if<PropertyMap>(&properties); }
  PropertyMap* property_map() noexcept { return std::get_if<PropertyMap>(&properties); }
  const ColumnRow* column_row() const noexcept { return std::get_if<ColumnRow>(&properties); }
};

}  // namespace tessel::graph::storage
