#pragma once

#include <cstdint>
#include <utility>

#include "graph/storage/node_property_map.hpp"

namespace tessel::graph::storage {

// The node's row in the column store of its node type; the store is found by the record's node type.
struct ColumnRow {
  std::uint32_t row = 0;
};

// Where a node's own properties live: a map of its own, held out of line, or its row in the column store of
// its node type. A map-backed node without properties holds no block, so a node costs the handle until it
// has properties of its own, and the nodes of a loaded file, which live in the column store, never more.
// Copies are deep: a fork or copy that copies a node owns its map.
//
// Only the node slots make a home that is neither (`vacancy()`): a vacant slot holds it, and no record
// handed out ever does.
class NodePropertyHome {
 public:
  NodePropertyHome() noexcept = default;
  NodePropertyHome(PropertyMap map);
  NodePropertyHome(ColumnRow row) noexcept : row_(row), kind_(Kind::Row) {}
  NodePropertyHome(const NodePropertyHome& other);
  NodePropertyHome(NodePropertyHome&& other) noexcept
      : map_(std::exchange(other.map_, nullptr)), row_(other.row_), kind_(std::exchange(other.kind_, Kind::Map)) {}
  NodePropertyHome& operator=(const NodePropertyHome& other);
  NodePropertyHome& operator=(NodePropertyHome&& other) noexcept;
  ~NodePropertyHome() { release(); }

  static NodePropertyHome vacancy() noexcept {
    NodePropertyHome home;
    home.kind_ = Kind::Vacancy;
    return home;
  }
  bool is_vacancy() const noexcept { return kind_ == Kind::Vacancy; }

  // The map of a map-backed node (an empty one while it has no block); null for a column-backed node.
  const PropertyMap* map() const noexcept {
    if (kind_ != Kind::Map) return nullptr;
    return map_ != nullptr ? map_ : &kEmptyMap;
  }
  // As above, giving a map-backed node without a block an empty one to write to.
  PropertyMap* map_mut();
  // The row of a column-backed node; null for a map-backed one.
  const ColumnRow* row() const noexcept { return kind_ == Kind::Row ? &row_ : nullptr; }

 private:
  enum class Kind : std::uint8_t { Map, Row, Vacancy };

  void release() noexcept;

  // What a map-backed node without a block reads; scans ask per node, so it is a constant rather than a call.
  static inline const PropertyMap kEmptyMap{};

  // Set only for a map-backed node with a block.
  PropertyMap* map_ = nullptr;
  ColumnRow row_{};
  Kind kind_ = Kind::Map;
};

}  // namespace tessel::graph::storage
