/*
 * Runs each name through a SipHasher keyed at construction, so equal names hash alike within one
 * hasher and its copies.
 */
#include "graph/storage/names/type_name_map.hpp"

namespace tessel::graph::storage {

FreshKeyedNameHash::FreshKeyedNameHash() : key_(datatypes::fresh_sip_key()) {}

std::size_t FreshKeyedNameHash::operator()(std::string_view name) const noexcept {
  datatypes::SipHasher hasher(key_);
  hasher.write_bytes(name);
  return static_cast<std::size_t>(hasher.finish());
}

}  // namespace tessel::graph::storage
