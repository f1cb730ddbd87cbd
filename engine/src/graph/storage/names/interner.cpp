/*
 * Keeps the two-way link between names and their hash keys: keys are computed from the name alone,
 * and the map is needed only to turn a key back into text and to notice two names hashing alike.
 * Registration runs through try_intern, which intern turns into a fault on collision and
 * deserialize_key into a decode error. Names travel through the codec as text, so a decoded key
 * can be read back only if a registry was passed.
 */
#include "graph/storage/names/interner.hpp"

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "error/internal_fault.hpp"

namespace tessel::graph::storage {
std::string InternedKey::debug() const { return "InternedKey(" + std::to_string(value) + ")"; }

std::expected<void, InternerCollision> StringInterner::try_intern(InternedKey key, std::string_view name) {
  // A known key returns before the copy below, so registering a name again never detaches a map
  // shared with other interners.
  if (const auto it = map_->find(key.value); it != map_->end()) {
    if (it->second == name) return {};
    return std::unexpected(InternerCollision{key.value, it->second, std::string(name)});
  }
  // Detach before inserting: other interners may hold this same map and must not see the new name.
  if (map_.use_count() != 1) map_ = std::make_shared<Map>(*map_);
  map_->emplace(key.value, std::string(name));
  return {};
}

InternedKey StringInterner::intern(std::string_view name) {
  const InternedKey key = InternedKey::from_name(name);
  if (auto registered = try_intern(key, name); !registered) error::raise_internal_fault(registered.error().message());
  return key;
}

std::string_view StringInterner::resolve(InternedKey key) const {
  if (const auto name = try_resolve(key)) return *name;
  error::raise_internal_fault("InternedKey " + std::to_string(key.value) + " not found in StringInterner (" +
                              std::to_string(size()) + " entries)");
}

// The view points into the string stored in the map, so it must not outlive that entry.
std::optional<std::string_view> StringInterner::try_resolve(InternedKey key) const {
  const auto it = map_->find(key.value);
  if (it == map_->end()) return std::nullopt;
  return std::string_view(it->second);
}

std::expected<std::vector<InternedKey>, InternerCollision> StringInterner::keys_for_names(
    std::span<const std::string_view> names) const {
  // Names of this batch that the map lacks, so that two new names colliding with each other are
  // caught too.
  hashing::FlatHashMap<std::uint64_t, std::string_view, InternedKeyHash> seen;
  std::vector<InternedKey> keys;
  keys.reserve(names.size());
  for (const std::string_view name : names) {
    const InternedKey key = InternedKey::from_name(name);
    if (const auto it = map_->find(key.value); it != map_->end()) {
      if (it->second != name) return std::unexpected(InternerCollision{key.value, it->second, std::string(name)});
    } else if (const auto [pos, inserted] = seen.emplace(key.value, name); !inserted && pos->second != name) {
      return std::unexpected(InternerCollision{key.value, std::string(pos->second), std::string(name)});
    }
    keys.push_back(key);
  }
  return keys;
}

std::optional<std::string> intern_key_or_collision_message(const StringInterner& interner,
                                                           std::span<const std::string_view> names) {
  auto keys = interner.keys_for_names(names);
  if (keys) return std::nullopt;
  return keys.error().message();
}

void serialize_key(InternedKey key, const StringInterner& names, codec::postcard::Writer& out) {
  out.write_str(names.resolve(key));
}

std::expected<InternedKey, codec::postcard::DecodeError> deserialize_key(codec::postcard::Reader& in,
                                                                         StringInterner* registry) {
  auto name = in.read_str();
  if (!name) return std::unexpected(name.error());
  const InternedKey key = InternedKey::from_name(*name);
  // Without a registry the key is returned with no collision check.
  if (registry != nullptr) {
    if (auto registered = registry->try_intern(key, *name); !registered)
      return std::unexpected(codec::postcard::DecodeError{codec::postcard::DecodeErrorKind::Custom,
                                                          "InternedKey hash collision at " + std::to_string(key.value)});
  }
  return key;
}

NamedProperties interned_props_to_named_map(std::span<const std::pair<InternedKey, datatypes::Value>> pairs,
                                            const StringInterner& interner) {
  NamedProperties out;
  out.reserve(pairs.size());
  // Assigning, not emplacing, lets the later pair win: (k, 1), (k, 2) leaves 2.
  for (const auto& [key, value] : pairs) out.insert_or_assign(std::string(interner.resolve(key)), value);
  return out;
}

}  // namespace tessel::graph::storage
