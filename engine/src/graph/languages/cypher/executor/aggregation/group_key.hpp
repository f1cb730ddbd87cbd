#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "datatypes/value_hash.hpp"

namespace tessel::graph::languages::cypher::executor::aggregation {

// One part of a grouping key: a node's number (a key `v.p` or `v` over a bound node, its value built later
// once per node; see raw_group_key.hpp) or a value. A node part never equals a value part.
struct GroupKeyPart {
  std::variant<std::uint32_t, datatypes::Value> v;

  bool operator==(const GroupKeyPart& other) const noexcept {
    if (v.index() != other.v.index()) return false;
    if (v.index() == 0) return std::get<0>(v) == std::get<0>(other.v);
    return std::get<1>(v).eq(std::get<1>(other.v));
  }
};

using GroupKey = std::vector<GroupKeyPart>;

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& key) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (const GroupKeyPart& part : key) {
      const std::uint64_t word = part.v.index() == 0 ? std::get<0>(part.v) * 0xFF51AFD7ED558CCDULL
                                                     : datatypes::value_hash_fx(std::get<1>(part.v));
      h = (h ^ word) * 0x100000001B3ULL + (h >> 29);
    }
    // The multiplications above only carry low bits upwards, and the table takes its probe tags from the low
    // bits: without a final mix, keys that differ in their high bits share tags and every probe compares
    // whole keys.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
  }
};

// Group numbers by key, in the order the groups were created.
using GroupIndex = hashing::FlatHashMap<GroupKey, std::size_t, GroupKeyHash>;

}  // namespace tessel::graph::languages::cypher::executor::aggregation
