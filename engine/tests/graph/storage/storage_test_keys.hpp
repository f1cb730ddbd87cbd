#pragma once

#include <cstdint>

#include "datatypes/value.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage::testing {

// Node types, connection types and property keys shared by the storage tests.
inline constexpr InternedKey kFunction = InternedKey::from_name("Function");
inline constexpr InternedKey kFile = InternedKey::from_name("File");
inline constexpr InternedKey kItem = InternedKey::from_name("Item");
inline constexpr InternedKey kNode = InternedKey::from_name("Node");
inline constexpr InternedKey kCalls = InternedKey::from_name("CALLS");
inline constexpr InternedKey kDefines = InternedKey::from_name("DEFINES");
inline constexpr InternedKey kWeight = InternedKey::from_name("weight");
inline constexpr InternedKey kName = InternedKey::from_name("name");
inline constexpr InternedKey kA = InternedKey::from_name("a");

// An edge of the connection type whose one property is its weight.
inline EdgeRecord edge_of(InternedKey type, std::int64_t weight) {
  return EdgeRecord{{{kWeight, datatypes::Value::int64(weight)}}, type};
}

}  // namespace tessel::graph::storage::testing
