/*
 * Hashes a name to its key and refuses it when the interner resolves that key to different text;
 * the same text or an unknown key passes.
 */
#include "graph/storage/property_name.hpp"

#include <string>

namespace tessel::graph::storage {

std::expected<PropertyName, InternerCollision> property_name(const StringInterner& interner, std::string_view name) {
  const InternedKey key = InternedKey::from_name(name);
  if (auto registered = interner.try_resolve(key); registered && *registered != name) {
    return std::unexpected(InternerCollision{key.value, std::string(*registered), std::string(name)});
  }
  return PropertyName(name, key);
}

}  // namespace tessel::graph::storage
