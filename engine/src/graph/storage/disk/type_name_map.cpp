/*
 * Hashes type names with SipHash under a random key drawn when the hasher is built, so hash values
 * must not be stored or compared between separately built hashers.
 */
#include "graph/storage/disk/type_name_map.hpp"

#include <cstdint>
#include <random>

namespace tessel::graph::storage::disk {

FreshKeyedNameHash::FreshKeyedNameHash() {
  std::random_device device;
  auto word = [&] { return (static_cast<std::uint64_t>(device()) << 32) | device(); };
  key_ = datatypes::SipKey{word(), word()};
}

std::size_t FreshKeyedNameHash::operator()(std::string_view name) const noexcept {
  datatypes::SipHasher hasher(key_);
  hasher.write_bytes(name);
  return static_cast<std::size_t>(hasher.finish());
}

}  // namespace tessel::graph::storage::disk
