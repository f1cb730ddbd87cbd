#pragma once

#include "hashing/flat_hash.hpp"

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {

// A node's own properties: one value per key, in no order.
using PropertyMap = hashing::FlatHashMap<InternedKey, datatypes::Value>;

}  // namespace tessel::graph::storage
