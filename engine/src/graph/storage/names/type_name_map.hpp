#pragma once

#include "hashing/flat_hash.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "datatypes/hashers.hpp"

namespace tessel::graph::storage {

// Hashes type names with a key drawn afresh for every map, so that neither the bucket layout nor the
// iteration order of one map can be predicted from another. Lookups accept any string view.
class FreshKeyedNameHash {
 public:
  using is_transparent = void;
  FreshKeyedNameHash();
  std::size_t operator()(std::string_view name) const noexcept;

 private:
  datatypes::SipKey key_;
};

struct NameEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <typename V>
using TypeNameMap = hashing::FlatHashMap<std::string, V, FreshKeyedNameHash, NameEq>;
using TypeNameSet = hashing::FlatHashSet<std::string, FreshKeyedNameHash, NameEq>;

}  // namespace tessel::graph::storage
