#pragma once

#include <compare>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::dir_graph {

// The registries of property indexes key by names, never by interned keys. Both keys order by node type
// first, then the property (or the property list element by element, a shorter list first on a tie).
struct PropertyIndexKey {
  std::string node_type;
  std::string property;

  friend auto operator<=>(const PropertyIndexKey&, const PropertyIndexKey&) = default;
  friend bool operator==(const PropertyIndexKey&, const PropertyIndexKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const PropertyIndexKey& key) {
    return H::combine(std::move(h), key.node_type, key.property);
  }
};

// The property list of a composite key is sorted ascending by bytes, so (b, a) and (a, b) name one index.
struct CompositeIndexKey {
  std::string node_type;
  std::vector<std::string> properties;

  friend auto operator<=>(const CompositeIndexKey&, const CompositeIndexKey&) = default;
  friend bool operator==(const CompositeIndexKey&, const CompositeIndexKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const CompositeIndexKey& key) {
    return H::combine(std::move(h), key.node_type, key.properties);
  }
};

// The key of a composite index over `properties` in any order.
CompositeIndexKey composite_key(std::string node_type, std::vector<std::string> properties);

}  // namespace tessel::graph::dir_graph
