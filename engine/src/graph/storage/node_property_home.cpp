/*
 * Manages the map block behind the packed handle, allocating only for a map with entries or a
 * caller about to write.
 */
#include "graph/storage/node_property_home.hpp"

namespace tessel::graph::storage {
NodePropertyHome::NodePropertyHome(PropertyMap map) {
  if (!map.empty()) set_map_block(new PropertyMap(std::move(map)));
}

NodePropertyHome::NodePropertyHome(const NodePropertyHome& other) : low_(other.low_), high_(other.high_) {
  // The halves copied above still spell the other home's block address; replace them, or both
  // homes would free it.
  if (const PropertyMap* block = other.map_block(); block != nullptr) set_map_block(new PropertyMap(*block));
}

NodePropertyHome& NodePropertyHome::operator=(const NodePropertyHome& other) {
  if (this != &other) *this = NodePropertyHome(other);
  return *this;
}

PropertyMap* NodePropertyHome::map_mut() {
  if (!map_backed()) return nullptr;
  if (map_block() == nullptr) set_map_block(new PropertyMap());
  return map_block();
}

void NodePropertyHome::delete_block() noexcept {
  // Free first: the address is rebuilt from the halves cleared below.
  delete map_block();
  low_ = 0;
  high_ = ColumnRow{};
}

}  // namespace tessel::graph::storage
