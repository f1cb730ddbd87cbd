#include "graph/storage/node_property_home.hpp"

namespace tessel::graph::storage {
NodePropertyHome::NodePropertyHome(PropertyMap map) {
  if (!map.empty()) map_ = new PropertyMap(std::move(map));
}

NodePropertyHome::NodePropertyHome(const NodePropertyHome& other) : row_(other.row_), kind_(other.kind_) {
  if (other.map_ != nullptr) map_ = new PropertyMap(*other.map_);
}

NodePropertyHome& NodePropertyHome::operator=(const NodePropertyHome& other) {
  if (this != &other) *this = NodePropertyHome(other);
  return *this;
}

NodePropertyHome& NodePropertyHome::operator=(NodePropertyHome&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    row_ = other.row_;
    kind_ = std::exchange(other.kind_, Kind::Map);
  }
  return *this;
}

PropertyMap* NodePropertyHome::map_mut() {
  if (kind_ != Kind::Map) return nullptr;
  if (map_ == nullptr) map_ = new PropertyMap();
  return map_;
}

void NodePropertyHome::release() noexcept {
  delete map_;
  map_ = nullptr;
}

}  // namespace tessel::graph::storage
