/*
 * Hands out slots in first-seen order, so a key's slot is its index in keys_.
 */
#include "graph/storage/column_store/type_schema.hpp"

#include <string>

#include "error/internal_fault.hpp"

namespace tessel::graph::storage::column_store {

std::uint16_t TypeSchema::slot_for(PropertyKey key) {
  if (const auto slot = slot_of(key)) return *slot;
  // Reached only by new keys; size 65535 still yields the last slot, so the cast cannot wrap.
  if (keys_.size() >= kMaxKeys) error::raise_internal_fault("a type schema holds at most 65536 property keys");
  const auto slot = static_cast<std::uint16_t>(keys_.size());
  keys_.push_back(key);
  slots_.emplace(key, slot);
  return slot;
}

std::string_view resolve_key_name(const StringInterner& names, PropertyKey key) { return names.resolve(InternedKey{key}); }

}  // namespace tessel::graph::storage::column_store
