#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace tessel::graph::dir_graph {

// What the container's caches hand out (`graph_caches.hpp` holds the caches themselves).
// Edges per connection type name, in name order.
using EdgeTypeCounts = std::map<std::string, std::uint64_t>;
// The interned keys of the property names that some type uses as its id or title alias.
using AliasKeySet = hashing::FlatHashSet<std::uint64_t>;

}  // namespace tessel::graph::dir_graph
