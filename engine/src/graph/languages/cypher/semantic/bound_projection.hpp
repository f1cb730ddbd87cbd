#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/storage/names/interner.hpp"

// A projection's items (RETURN, WITH) bound once, before its operator reads a row. Each item writes the
// output slot of its position among the projection's columns, so whoever reads a projected row reads column
// i at slot i; an item that reads a property of a variable carries the property's key interned here, so rows
// read the store by key instead of hashing the name once per row.
namespace tessel::graph::languages::cypher::semantic {

enum class BoundItemForm : std::uint8_t {
  Expression,  // evaluated as written
  Property,    // `variable.property`
};

struct BoundItem {
  BoundItemForm form = BoundItemForm::Expression;
  std::uint32_t slot = 0;    // the item's column position in the projected row
  std::string variable;      // Property: the variable read
  std::string property;      // Property: the key as written
  storage::InternedKey key;  // Property: the key's id in the store
  bool operator==(const BoundItem&) const = default;
};

struct BoundProjection {
  std::vector<BoundItem> items;  // one per projection item, in item order
};

BoundProjection bind_projection(const std::vector<ReturnItem>& items);

}  // namespace tessel::graph::languages::cypher::semantic
