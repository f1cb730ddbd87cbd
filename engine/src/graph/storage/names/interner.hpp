#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "error/interner_collision.hpp"

// The binary codec, named by the key's (de)serialisers; their callers include the codec's headers.
namespace tessel::codec::postcard {
class Reader;
class Writer;
struct DecodeError;
}

namespace tessel::graph::storage {

using error::InternerCollision;

// The key of a graph name: the 64-bit FNV-1a hash of its UTF-8 bytes. A pure function of the name, so any
// code can compute it without consulting an interner.
struct InternedKey {
  std::uint64_t value = 0xcbf29ce484222325ULL;

  static constexpr InternedKey from_name(std::string_view name) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : name) {
      h ^= static_cast<std::uint8_t>(c);
      h *= 0x100000001b3ULL;
    }
    return InternedKey{h};
  }

  friend constexpr auto operator<=>(InternedKey, InternedKey) = default;
  template <typename H>
  friend H AbslHashValue(H h, InternedKey k) {
    return H::combine(std::move(h), k.value);
  }

  // "InternedKey(<decimal>)"
  std::string debug() const;
};

// The keys are FNV-1a outputs, already well mixed: one multiply spreads them over the table.
struct InternedKeyHash {
  std::size_t operator()(std::uint64_t key) const noexcept { return key * 0x9E3779B97F4A7C15ULL; }
};

// Maps the keys of one graph back to their names and guarantees that no two names share a key. Copies share
// the map until one of them registers a name (copy on write).
class StringInterner {
 public:
  using Map = hashing::FlatHashMap<std::uint64_t, std::string, InternedKeyHash>;

  StringInterner() : map_(std::make_shared<Map>()) {}

  // Registers `name` under `key` (computed by the caller from the same name) unless the key is known.
  std::expected<void, InternerCollision> try_intern(InternedKey key, std::string_view name);
  // Registers a name; a collision is an internal fault (callers check user names first).
  InternedKey intern(std::string_view name);
  // The name of a registered key; an unknown key is an internal fault.
  std::string_view resolve(InternedKey key) const;
  std::optional<std::string_view> try_resolve(InternedKey key) const;
  // The keys of the names as if all were registered, or the first collision; registers nothing.
  std::expected<std::vector<InternedKey>, InternerCollision> keys_for_names(std::span<const std::string_view> names) const;

  std::size_t size() const noexcept { return map_->size(); }
  const Map& entries() const noexcept { return *map_; }
  bool shares_map_with(const StringInterner& other) const noexcept { return map_ == other.map_; }

 private:
  std::shared_ptr<Map> map_;
};

// The collision's text when the names cannot all be registered, else none.
std::optional<std::string> intern_key_or_collision_message(const StringInterner& interner,
                                                           std::span<const std::string_view> names);

// Writes the key as its name in `names` (never its number); a key `names` does not hold is an internal fault.
void serialize_key(InternedKey key, const StringInterner& names, codec::postcard::Writer& out);
// Reads a name and answers its key, registering the name in `registry` when there is one; a name whose key
// `registry` holds for another name is a decode error.
std::expected<InternedKey, codec::postcard::DecodeError> deserialize_key(codec::postcard::Reader& in,
                                                                         StringInterner* registry);

using NamedProperties = hashing::FlatHashMap<std::string, datatypes::Value>;

// A node's (key, value) property pairs by name; a later pair with the same key wins.
NamedProperties interned_props_to_named_map(std::span<const std::pair<InternedKey, datatypes::Value>> pairs,
                                            const StringInterner& interner);

}  // namespace tessel::graph::storage
