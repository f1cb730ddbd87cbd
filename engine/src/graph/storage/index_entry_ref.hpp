#pragma once

#include <string>
#include <variant>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// One entry of one index kept beside the storage, as a change record names it (tags 0 to 5 in this
// order). The storage only carries these; the graph container that owns the indexes undoes them.
struct TypeIndexEntryRef {
  std::string node_type;
};
struct SecondaryLabelEntryRef {
  InternedKey label;
};
struct EqualityEntryRef {
  datatypes::Value value;
  std::string node_type;
  std::string property;
};
struct RangeEntryRef {
  datatypes::Value value;
  std::string node_type;
  std::string property;
};
struct CompositeEntryRef {
  std::string node_type;
  std::vector<std::string> properties;
  std::vector<datatypes::Value> values;
};
// A unique-value index maps each key tuple to one node, so its records carry no list position.
struct UniqueEntryRef {
  std::string node_type;
  std::vector<std::string> properties;
  std::vector<datatypes::Value> values;
};
using IndexEntryRef = std::variant<TypeIndexEntryRef, SecondaryLabelEntryRef, EqualityEntryRef, RangeEntryRef,
                                   CompositeEntryRef, UniqueEntryRef>;

}  // namespace tessel::graph::storage
