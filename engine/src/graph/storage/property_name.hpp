#pragma once

#include <expected>
#include <string_view>

#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// A property name with its key, checked against the graph's interner. Keys are 64-bit FNV-1a hashes, whose
// collisions are cheap to construct: a name that hashes to the key of another registered name would read
// that other property. Reads by name therefore take a checked name, made once per name and reused for every
// read. It borrows the name's text, which must outlive it.
class PropertyName {
 public:
  std::string_view name() const noexcept { return name_; }
  InternedKey key() const noexcept { return key_; }

  // The name's key, or the collision when the interner holds another name under that key. A name the
  // interner does not hold is fine: no stored property carries its key, so reads give absent.
  friend std::expected<PropertyName, InternerCollision> property_name(const StringInterner& interner,
                                                                      std::string_view name);

 private:
  PropertyName(std::string_view name, InternedKey key) noexcept : name_(name), key_(key) {}

  std::string_view name_;
  InternedKey key_;
};

std::expected<PropertyName, InternerCollision> property_name(const StringInterner& interner, std::string_view name);

}  // namespace tessel::graph::storage
