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
//
// The handle is one word, as every node of a graph holds one. Its low half tells the kinds apart: a map
// block's address is aligned, so the tags (`kRowTag`, `kVacancyTag`) are never the low half of one. A
// map-backed node's word is its block's address (zero without a block); a column-backed node's word is the
// row tag below its row.
class NodePropertyHome {
 public:
  NodePropertyHome() noexcept = default;
  NodePropertyHome(PropertyMap map);
  NodePropertyHome(ColumnRow row) noexcept : low_(kRowTag), high_(row) {}
  NodePropertyHome(const NodePropertyHome& other);
  NodePropertyHome(NodePropertyHome&& other) noexcept
      : low_(std::exchange(other.low_, 0)), high_(std::exchange(other.high_, ColumnRow{})) {}
  NodePropertyHome& operator=(const NodePropertyHome& other);
  // Inline up to the one case that frees something: every node slot of a load is made, moved and dropped
  // several times on its way into place, almost always without a block.
  NodePropertyHome& operator=(NodePropertyHome&& other) noexcept {
    if (this != &other) {
      if (holds_block()) [[unlikely]] delete_block();
      low_ = std::exchange(other.low_, 0);
      high_ = std::exchange(other.high_, ColumnRow{});
    }
    return *this;
  }
  ~NodePropertyHome() {
    if (holds_block()) [[unlikely]] delete_block();
  }

  static NodePropertyHome vacancy() noexcept {
    NodePropertyHome home;
    home.low_ = kVacancyTag;
    return home;
  }
  bool is_vacancy() const noexcept { return low_ == kVacancyTag; }

  // The map of a map-backed node (an empty one while it has no block); null for a column-backed node.
  const PropertyMap* map() const noexcept {
    if (!map_backed()) return nullptr;
    const PropertyMap* block = map_block();
    return block != nullptr ? block : &kEmptyMap;
  }
  // As above, giving a map-backed node without a block an empty one to write to.
  PropertyMap* map_mut();
  // The row of a column-backed node; null for a map-backed one.
  const ColumnRow* row() const noexcept { return low_ == kRowTag ? &high_ : nullptr; }

 private:
  static constexpr std::uint32_t kRowTag = 1;
  static constexpr std::uint32_t kVacancyTag = 2;
  static_assert(alignof(PropertyMap) > kVacancyTag, "a map block's address never carries a tag");
  static_assert(sizeof(std::uintptr_t) == 2 * sizeof(std::uint32_t), "a block's address is the two halves");

  bool map_backed() const noexcept { return low_ != kRowTag && low_ != kVacancyTag; }
  // A block's address is never zero, and no tag pairs with a zero high half: only a block makes both
  // checks pass.
  bool holds_block() const noexcept { return map_backed() && (low_ | high_.row) != 0; }
  // Set only for a map-backed node with a block.
  PropertyMap* map_block() const noexcept {
    if (!map_backed()) return nullptr;
    const std::uintptr_t address = (static_cast<std::uintptr_t>(high_.row) << 32) | low_;
    return reinterpret_cast<PropertyMap*>(address);
  }
  void set_map_block(PropertyMap* block) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    low_ = static_cast<std::uint32_t>(address);
    high_.row = static_cast<std::uint32_t>(address >> 32);
  }
  // Frees the block of a home that holds one (see holds_block) and leaves an empty map.
  void delete_block() noexcept;

  // What a map-backed node without a block reads; scans ask per node, so it is a constant rather than a call.
  static inline const PropertyMap kEmptyMap{};

  std::uint32_t low_ = 0;
  ColumnRow high_{};
};
static_assert(sizeof(NodePropertyHome) == 8, "a node's property handle is one word");

}  // namespace tessel::graph::storage
