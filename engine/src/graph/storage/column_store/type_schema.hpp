#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/storage/column_store/overflow_record.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::column_store {

// A column store's property keys in slot order and the map from key to its 16-bit slot. Shared by
// reference count between a store, its continuation segment and copies of the store; copied before a
// key is added.
class TypeSchema {
 public:
  // At most 65,536 property columns can be addressed by 16-bit slots.
  static constexpr std::size_t kMaxKeys = 65'536;

  std::optional<std::uint16_t> slot_of(PropertyKey key) const {
    const auto found = slots_.find(key);
    return found == slots_.end() ? std::nullopt : std::optional(found->second);
  }

  // The key's slot, giving a new key the next slot.
  std::uint16_t slot_for(PropertyKey key);

  const std::vector<PropertyKey>& keys() const { return keys_; }
  std::size_t size() const { return keys_.size(); }

 private:
  std::vector<PropertyKey> keys_;
  hashing::FlatHashMap<PropertyKey, std::uint16_t, InternedKeyHash> slots_;
};

// The name of a property key in the graph's interner; an unknown key is a broken invariant (a fault).
std::string_view resolve_key_name(const StringInterner& names, PropertyKey key);

}  // namespace tessel::graph::storage::column_store
