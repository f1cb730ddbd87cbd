#include "graph/storage/column_store/type_schema.hpp"

#include <string>

#include "graph/storage/mapped/storage_fault.hpp"

namespace tessel::storage::column_store {

std::uint16_t TypeSchema::slot_for(PropertyKey key) {
  if (const auto slot = slot_of(key)) return *slot;
  if (keys_.size() >= kMaxKeys) mapped::storage_fault("a type schema holds at most 65536 property keys");
  const auto slot = static_cast<std::uint16_t>(keys_.size());
  keys_.push_back(key);
  slots_.emplace(key, slot);
  return slot;
}

std::string_view resolve_key_name(const KeyNames& names, PropertyKey key) {
  if (const auto name = names.name_of(key)) return *name;
  mapped::storage_fault("InternedKey " + std::to_string(key) + " not found in StringInterner");
}

}  // namespace tessel::storage::column_store
