/*
 * Builds a composite index key by sorting its own property list; repeated names stay in it.
 */
#include "graph/schema/index_keys.hpp"

#include <algorithm>

namespace tessel::graph::dir_graph {

CompositeIndexKey composite_key(std::string node_type, std::vector<std::string> properties) {
  std::sort(properties.begin(), properties.end());
  return CompositeIndexKey{std::move(node_type), std::move(properties)};
}

}  // namespace tessel::graph::dir_graph
